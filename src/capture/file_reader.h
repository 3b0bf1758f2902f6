// A capture file open for analysis: its frames in file order, as a live capture of them would pass.
#pragma once

#include <pcap/pcap.h>

#include <cstdint>
#include <optional>
#include <string>

#include "capture/capture_records.h"
#include "capture/file_filter.h"
#include "net/datagram.h"

namespace vantor {

class CaptureFileReader {
 public:
  CaptureFileReader() = default;
  CaptureFileReader(const CaptureFileReader&) = delete;
  CaptureFileReader& operator=(const CaptureFileReader&) = delete;
  ~CaptureFileReader();

  // OpenFile and BeginReading in one, for a file that may be read at once.
  bool Open(const std::string& path);

  // Opens the file ("-": standard input) without reading a byte of it, so that a player who starts the
  // monitor as root can analyse a file only root may read while every byte of it is read after root is
  // given up. Reports on standard error and returns false when it cannot be opened.
  bool OpenFile(const std::string& path);

  // Whether the open file can be read again from its start: a file on disk, not a pipe.
  bool CanReadAgain() const;

  // The first read: the file's header, with microsecond times, and the live capture filter prepared.
  // Reports on standard error and returns false when it is not a readable capture of a known link type.
  bool BeginReading();

  // Goes back to the file's first frame for a further pass (a file on disk only); false, reported, when
  // that fails.
  bool ReadAgain();

  int LinkType() const { return linkType_; }

  // The next frame the analysis takes: one the capture filter passes, with a capture time the analysis
  // can run on. Returns pcap_next_ex's result: 1 with the frame, PCAP_ERROR_BREAK at the end of the
  // file, PCAP_ERROR when the file is cut short or unreadable (ErrorText() says why).
  int Next(pcap_pkthdr** header, const u_char** frame);

  // The datagram of the frame Next handed out, decoded as it was filtered; nullptr when the frame does
  // not decode (DecodeFrame). Valid until the next call of Next.
  const Datagram* DecodedDatagram() const { return decoded_ ? &datagram_ : nullptr; }

  // Every frame of this pass so far, whether the filter passed it or not.
  int64_t FramesRead() const { return framesRead_; }

  // How far into the file this pass has read, in bytes, and the file's size; -1 when unknown (a pipe).
  // Each asks the kernel (a system call): for a progress line now and then, never for every frame.
  int64_t BytesRead() const;
  int64_t SizeBytes() const;

  // Frames the filter passed but whose capture time lies outside the years 1970 to 9999.
  int64_t FramesWithoutTime() const { return framesWithoutTime_; }

  const char* ErrorText() const { return records_.ErrorText(); }

 private:
  void CloseCapture();

  std::string path_;  // as the player named it, made safe to show, for the messages
  int file_ = -1;     // the open file; each pass opens its records anew
  CaptureRecords records_;
  int linkType_ = 0;
  bool ethernet_ = false;
  std::optional<FileCaptureFilter> filter_;  // compiled for the pass's records
  Datagram datagram_{};
  bool decoded_ = false;
  int64_t framesWithoutTime_ = 0;
  int64_t framesRead_ = 0;
  int64_t bytesOfFrames_ = 0;  // record headers and frames read: the position where the file has none
};

}  // namespace vantor
