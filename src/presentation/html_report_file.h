// The --html presenter: gathers every match and keeps the report file up to date.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "presentation/match_gatherer.h"

namespace vantor {

// Live, the page is rewritten at most this often: a whole page can be megabytes, and match ends come as
// fast as anyone sends datagrams.
inline constexpr std::chrono::milliseconds kPageRewriteGap{5000};

class HtmlReportFile : public MatchGatherer {
 public:
  enum class Rewrite {
    // live: the page is fresh after each logged match, written on a thread of its own, at most once every
    // gap (the matches that end meanwhile are written together after it)
    kAtEveryMatchEnd,
    kWhenAsked,        // a recording: WriteNow once the analysis is done
  };

  HtmlReportFile(std::string path, Rewrite rewrite, std::chrono::milliseconds gap = kPageRewriteGap);
  ~HtmlReportFile() override;
  HtmlReportFile(const HtmlReportFile&) = delete;
  HtmlReportFile& operator=(const HtmlReportFile&) = delete;

  using MatchGatherer::Handle;
  void Handle(const MatchEnded& record) override;

  // Writes the page of every match so far; false, with the reason on standard error, when it cannot.
  bool WriteNow();

  // How often the page has been written (or its writing tried).
  uint64_t PagesWritten() const { return pagesWritten_.load(std::memory_order_acquire); }

 private:
  void RewriteLoop();

  const std::string path_;
  const std::chrono::milliseconds gap_;
  std::atomic<uint64_t> pagesWritten_{0};
  std::mutex writeLock_;  // one writer of the file at a time
  std::mutex dueLock_;
  std::condition_variable wake_;
  bool due_ = false;
  bool stopping_ = false;
  std::thread rewriter_;
};

}  // namespace vantor
