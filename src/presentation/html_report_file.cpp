// Writes the report at every match end (live) or once (a recording), never on the thread that ended the match.
#include "presentation/html_report_file.h"

#include "platform/console_out.h"
#include "platform/language.h"
#include "platform/output_failures.h"
#include "platform/signal_free_thread.h"
#include "presentation/html_report.h"

namespace vantor {

HtmlReportFile::HtmlReportFile(std::string path, Rewrite rewrite) : path_(std::move(path)) {
  // A match can end on the capture thread (a new one replaces it): the page is written elsewhere, so
  // the capture never waits for the disk.
  if (rewrite != Rewrite::kAtEveryMatchEnd) return;
  // Signals stay with the main thread, which puts the terminal back before the monitor ends.
  rewriter_ = platform::StartHoldingSignals([this] { RewriteLoop(); });
}

HtmlReportFile::~HtmlReportFile() {
  if (!rewriter_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(dueLock_);
    stopping_ = true;
  }
  wake_.notify_one();
  rewriter_.join();
}

void HtmlReportFile::Handle(const MatchEnded& record) {
  MatchGatherer::Handle(record);
  if (!rewriter_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(dueLock_);
    due_ = true;
  }
  wake_.notify_one();
}

void HtmlReportFile::RewriteLoop() {
  std::unique_lock<std::mutex> lock(dueLock_);
  for (;;) {
    wake_.wait(lock, [this] { return due_ || stopping_; });
    if (!due_) return;
    due_ = false;
    lock.unlock();
    WriteNow();
    lock.lock();
  }
}

bool HtmlReportFile::WriteNow() {
  std::lock_guard<std::mutex> lock(writeLock_);
  std::string error;
  if (WriteHtmlReport(path_, Finished(), platform::LocaleIsSimplifiedChinese(), &error)) {
    // The page is whole again: a failure of an earlier match end no longer stands.
    platform::NoteOutputWritten("report", path_);
    return true;
  }
  console::PrintErr("\nUnable to write the report %s: %s\n", path_.c_str(), error.c_str());
  platform::NoteOutputFailure("report", path_, error);
  return false;
}

}  // namespace vantor
