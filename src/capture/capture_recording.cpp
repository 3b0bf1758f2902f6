// Writing the live capture's frames to a pcap file with libpcap's own writer.
#include "capture/capture_recording.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/console_out.h"

namespace vantor {
namespace {

std::atomic<CaptureRecording*> g_recording{nullptr};

}  // namespace

std::unique_ptr<CaptureRecording> CaptureRecording::Start(pcap_t* capture, int fd, const std::string& path,
                                                          std::string* error) {
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    *error = std::strerror(errno);
    close(fd);
    return nullptr;
  }
  pcap_dumper_t* dumper = pcap_dump_fopen(capture, file);
  if (dumper == nullptr) {
    *error = pcap_geterr(capture);
    std::fclose(file);
    return nullptr;
  }
  // The file header at once: from now on the file is a capture, empty or not.
  if (pcap_dump_flush(dumper) != 0) {
    *error = std::strerror(errno);
    pcap_dump_close(dumper);
    return nullptr;
  }
  return std::unique_ptr<CaptureRecording>(new CaptureRecording(dumper, path));
}

CaptureRecording::~CaptureRecording() {
  Flush();
  pcap_dump_close(dumper_);
}

void CaptureRecording::Write(const pcap_pkthdr* header, const u_char* frame) {
  pcap_dump(reinterpret_cast<u_char*>(dumper_), header, frame);
}

void CaptureRecording::Flush() {
  if (pcap_dump_flush(dumper_) == 0 || failureReported_.exchange(true)) return;
  console::PrintErr("\nUnable to write the capture to %s: %s\n", path_.c_str(), std::strerror(errno));
}

void SetCaptureRecording(CaptureRecording* recording) { g_recording.store(recording, std::memory_order_release); }

CaptureRecording* TheCaptureRecording() { return g_recording.load(std::memory_order_acquire); }

}  // namespace vantor
