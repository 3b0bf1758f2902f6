// -w: every frame the live capture delivers, saved to a pcap file to be analysed again with -r.
#pragma once

#include <pcap/pcap.h>

#include <atomic>
#include <memory>
#include <string>

namespace vantor {

// A pcap file the live capture writes each frame to as the capture filter passed it. libpcap's buffered
// writer keeps the cost per frame to a copy into its buffer; the buffer goes to the file once a second of
// capture time (capture_handler), at every match end and when the recording ends, so the file is never
// far behind the match the player is watching.
class CaptureRecording {
 public:
  // Starts the file open at fd (opened by the caller, as the player, with platform::OpenForReplacing) for
  // the frames of capture, and writes its file header. The recording owns fd from here on, also when it
  // fails: then nullptr, with the reason in *error.
  static std::unique_ptr<CaptureRecording> Start(pcap_t* capture, int fd, const std::string& path,
                                                 std::string* error);
  ~CaptureRecording();
  CaptureRecording(const CaptureRecording&) = delete;
  CaptureRecording& operator=(const CaptureRecording&) = delete;

  // Capture thread: one frame into the buffer.
  void Write(const pcap_pkthdr* header, const u_char* frame);

  // Any thread (the writer's file is locked around each call): the buffer to the file. The first
  // failure (a full disk, say) is reported once on standard error.
  void Flush();

 private:
  CaptureRecording(pcap_dumper_t* dumper, std::string path) : dumper_(dumper), path_(std::move(path)) {}

  pcap_dumper_t* dumper_;
  const std::string path_;
  std::atomic<bool> failureReported_{false};
};

// The recording capture_handler writes every frame to; nullptr (the default) for none. Set before the
// capture thread starts, and kept until the process ends.
void SetCaptureRecording(CaptureRecording* recording);
CaptureRecording* TheCaptureRecording();

}  // namespace vantor
