// Draws and erases the progress line of an analysis.
#include "app/replay_progress.h"

#include <unistd.h>

#include <cstdio>

#include "platform/console_out.h"

namespace vantor {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
constexpr double kMegabyte = 1e6;

// Back to the line's start, and clear it to its end.
constexpr const char* kEraseLine = "\r\x1b[K";

}  // namespace

std::string ProgressText(const std::string& file, int64_t bytes, int64_t totalBytes, int64_t frames,
                         double seconds) {
  char text[160];
  const double rate = seconds > 0 ? static_cast<double>(bytes) / kMegabyte / seconds : 0.0;
  const double megabytes = static_cast<double>(bytes) / kMegabyte;
  if (totalBytes > 0)
    std::snprintf(text, sizeof text, "of %.1f MB (%d%%), %lld frames, %.1f MB/s",
                  static_cast<double>(totalBytes) / kMegabyte, static_cast<int>(bytes * 100 / totalBytes),
                  static_cast<long long>(frames), rate);
  else
    std::snprintf(text, sizeof text, "read, %lld frames, %.1f MB/s", static_cast<long long>(frames), rate);
  char figures[64];
  std::snprintf(figures, sizeof figures, "%.1f MB ", megabytes);
  return "Reading " + file + ": " + figures + text;
}

ReplayProgress::ReplayProgress(std::string file, const CaptureFileReader& capture, bool consoleOnStandardError)
    : file_(std::move(file)), capture_(capture), totalBytes_(capture.SizeBytes()) {
  shown_ = !consoleOnStandardError && isatty(STDERR_FILENO) == 1 && isatty(STDOUT_FILENO) != 1;
  start_ = std::chrono::steady_clock::now();
  // The first look draws at once, so even a short analysis shows that it is under way.
  lastDrawn_ = start_ - kRedrawEvery;
}

void ReplayProgress::Redraw() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastDrawn_ < kRedrawEvery) return;
  lastDrawn_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  console::Write(console::Stream::Err, kEraseLine + ProgressText(file_, capture_.BytesRead(), totalBytes_,
                                                                       capture_.FramesRead(), seconds));
  drawn_ = true;
}

void ReplayProgress::Erase() {
  if (drawn_) console::Write(console::Stream::Err, kEraseLine);
  drawn_ = false;
}

}  // namespace vantor
