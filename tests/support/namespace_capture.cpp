// Opens the capture inside the namespace on a short-lived thread; the handle then works from anywhere.
#include "support/namespace_capture.h"

#include <chrono>
#include <thread>

#include "app/startup.h"
#include "capture/capture_filter.h"
#include "support/netns.h"

namespace vantor::test {

NamespaceCapture::NamespaceCapture(const std::string& ns, const std::string& interfaceName, bool monitorFilter) {
  Open(ns, interfaceName, nullptr, monitorFilter);
}

NamespaceCapture::NamespaceCapture(const std::string& ns, const std::string& interfaceName, const char* filter) {
  Open(ns, interfaceName, filter, false);
}

void NamespaceCapture::Open(const std::string& ns, const std::string& interfaceName, const char* filter,
                            bool monitorFilter) {
  RunInNamespace(ns, [this, &interfaceName] {
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    handle_ = OpenAdapter(interfaceName.c_str(), errbuf);
    return 0;
  });
  if (handle_ == nullptr) return;
  // The monitor's filter depends on the adapter's link type, so it is built once the adapter is open.
  char monitor[kCaptureFilterSize];
  if (monitorFilter) {
    BuildCaptureFilter(pcap_datalink(handle_), monitor, sizeof monitor);
    filter = monitor;
  }
  if (filter != nullptr) {
    bpf_program program{};
    if (pcap_compile(handle_, &program, filter, 1, PCAP_NETMASK_UNKNOWN) != 0 ||
        pcap_setfilter(handle_, &program) != 0) {
      pcap_close(handle_);
      handle_ = nullptr;
    }
    pcap_freecode(&program);
  }
  if (handle_ != nullptr) pcap_setnonblock(handle_, 1, nullptr);
}

NamespaceCapture::~NamespaceCapture() {
  if (handle_ != nullptr) pcap_close(handle_);
}

std::optional<std::vector<uint8_t>> NamespaceCapture::Next(int limitMs, timeval* capturedAt) {
  if (handle_ == nullptr) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    const int got = pcap_next_ex(handle_, &header, &data);
    if (got == 1) {
      if (capturedAt != nullptr) *capturedAt = header->ts;
      return std::vector<uint8_t>(data, data + header->caplen);
    }
    if (got < 0) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

unsigned NamespaceCapture::Dropped() {
  pcap_stat stats{};
  if (handle_ == nullptr || pcap_stats(handle_, &stats) != 0) return 0;
  return stats.ps_drop;
}

}  // namespace vantor::test
