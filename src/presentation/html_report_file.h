// The --html presenter: gathers every match and keeps the report file up to date.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "presentation/match_gatherer.h"

namespace vantor {

class HtmlReportFile : public MatchGatherer {
 public:
  enum class Rewrite {
    kAtEveryMatchEnd,  // live: the page is fresh after each match, written on a thread of its own
    kWhenAsked,        // a recording: WriteNow once the analysis is done
  };

  HtmlReportFile(std::string path, Rewrite rewrite);
  ~HtmlReportFile() override;
  HtmlReportFile(const HtmlReportFile&) = delete;
  HtmlReportFile& operator=(const HtmlReportFile&) = delete;

  using MatchGatherer::Handle;
  void Handle(const MatchEnded& record) override;

  // Writes the page of every match so far; false, with the reason on standard error, when it cannot.
  bool WriteNow();

 private:
  void RewriteLoop();

  const std::string path_;
  std::mutex writeLock_;  // one writer of the file at a time
  std::mutex dueLock_;
  std::condition_variable wake_;
  bool due_ = false;
  bool stopping_ = false;
  std::thread rewriter_;
};

}  // namespace vantor
