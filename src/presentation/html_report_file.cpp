// Writes the report after logged match ends (live, at most once a gap) or once (a recording), never on the
// thread that ended the match.
#include "presentation/html_report_file.h"

#include "platform/console_out.h"
#include "platform/language.h"
#include "platform/output_failures.h"
#include "platform/signal_free_thread.h"
#include "presentation/html_report.h"
#include "platform/safe_text.h"

namespace vantor {

HtmlReportFile::HtmlReportFile(std::string path, Rewrite rewrite, std::chrono::milliseconds gap)
    : path_(std::move(path)), gap_(gap) {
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
  // Anyone can end an unlogged match with a datagram: such a match shows on the next page, and makes none.
  if (!rewriter_.joinable() || !record.logged) return;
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
    // The matches that end within the gap go onto one page after it; the end of the run cuts the gap short.
    wake_.wait_for(lock, gap_, [this] { return stopping_; });
  }
}

bool HtmlReportFile::WriteNow() {
  std::lock_guard<std::mutex> lock(writeLock_);
  std::string error;
  const bool written = WriteHtmlReport(path_, Finished(), platform::LocaleIsSimplifiedChinese(), &error, LeftOut());
  // Counted once the page is in its place.
  pagesWritten_.fetch_add(1, std::memory_order_release);
  if (written) {
    // The page is whole again: a failure of an earlier match end no longer stands.
    platform::NoteOutputWritten("report", path_);
    return true;
  }
  console::PrintErr("\nUnable to write the report %s: %s\n", platform::SafeText(path_).c_str(), error.c_str());
  platform::NoteOutputFailure("report", path_, error);
  return false;
}

}  // namespace vantor
