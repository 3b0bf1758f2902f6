// The progress line of a capture file's analysis, on standard error while it is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "capture/file_reader.h"

namespace vantor {

// What the line shows: "Reading big.pcap: 312.4 of 1024.0 MB (30%), 2170345 frames, 85.2 MB/s".
// totalBytes -1: the size is not known (standard input), so no percent.
std::string ProgressText(const std::string& file, int64_t bytes, int64_t totalBytes, int64_t frames,
                         double seconds);

class ReplayProgress {
 public:
  // Shown only when standard error is a terminal that the console's own text does not also go to: the
  // line is redrawn in place, and text printed meanwhile on the same terminal would be overwritten.
  // The figures come from capture, which outlives the progress line.
  ReplayProgress(std::string file, const CaptureFileReader& capture, bool consoleOnStandardError);

  // Called for every frame, and free of system calls there: looks at the clock only now and then, and
  // asks how far the file is read (the kernel's file position) only when it redraws, a few times a second.
  void Frame() {
    if (!shown_ || (++calls_ & (kFramesBetweenLooks - 1)) != 0) return;
    Redraw();
  }

  // Erases the line, leaving the terminal as it was.
  void Erase();

 private:
  static constexpr int64_t kFramesBetweenLooks = 4096;

  void Redraw();

  const std::string file_;
  const CaptureFileReader& capture_;
  const int64_t totalBytes_;
  bool shown_ = false;
  bool drawn_ = false;
  int64_t calls_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_;
};

}  // namespace vantor
