// A capture file open for analysis: its frames in file order, as a live capture of them would pass.
#pragma once

#include <pcap/pcap.h>

#include <cstdint>
#include <memory>
#include <string>

#include "capture/file_filter.h"

namespace vantor {

class CaptureFileReader {
 public:
  CaptureFileReader() = default;
  CaptureFileReader(const CaptureFileReader&) = delete;
  CaptureFileReader& operator=(const CaptureFileReader&) = delete;
  ~CaptureFileReader();

  // Opens the file ("-": standard input) with microsecond times and prepares the live capture filter.
  // Reports on standard error and returns false when it is not a readable capture of a known link type.
  bool Open(const std::string& path);

  int LinkType() const { return linkType_; }

  // The next frame the analysis takes: one the capture filter passes, with a capture time the analysis
  // can run on. Returns pcap_next_ex's result: 1 with the frame, PCAP_ERROR_BREAK at the end of the
  // file, PCAP_ERROR when the file is cut short or unreadable (ErrorText() says why).
  int Next(pcap_pkthdr** header, const u_char** frame);

  // Frames the filter passed but whose capture time lies outside the years 1970 to 9999.
  int64_t FramesWithoutTime() const { return framesWithoutTime_; }

  const char* ErrorText() const { return pcap_geterr(capture_); }

 private:
  std::unique_ptr<char[]> readBuffer_;  // the file's stdio buffer: outlives capture_
  pcap_t* capture_ = nullptr;
  int linkType_ = 0;
  FileCaptureFilter filter_;
  int64_t framesWithoutTime_ = 0;
};

}  // namespace vantor
