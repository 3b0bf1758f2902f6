// A live capture on one interface of a test namespace, opened the way the monitor opens its adapter.
#pragma once

#include <pcap/pcap.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantor::test {

class NamespaceCapture {
 public:
  // With monitorFilter the monitor's own capture filter is installed, so the capture passes exactly
  // what the monitor would see.
  NamespaceCapture(const std::string& ns, const std::string& interfaceName, bool monitorFilter = true);
  // With a filter expression of its own instead (libpcap's syntax). A pointer, not a string: a text
  // literal must not turn into the flag above.
  NamespaceCapture(const std::string& ns, const std::string& interfaceName, const char* filter);
  ~NamespaceCapture();
  NamespaceCapture(const NamespaceCapture&) = delete;
  NamespaceCapture& operator=(const NamespaceCapture&) = delete;

  bool ok() const { return handle_ != nullptr; }
  int LinkType() const { return handle_ != nullptr ? pcap_datalink(handle_) : -1; }

  // The next frame the capture passes, within limitMs; its capture time goes to *capturedAt when given.
  std::optional<std::vector<uint8_t>> Next(int limitMs, timeval* capturedAt = nullptr);

  // Frames the kernel dropped because this capture fell behind (0 when it cannot tell).
  unsigned Dropped();

 private:
  void Open(const std::string& ns, const std::string& interfaceName, const char* filter, bool monitorFilter);

  pcap_t* handle_ = nullptr;
};

}  // namespace vantor::test
