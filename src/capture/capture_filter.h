// The capture filter: the game's UDP datagrams without the traffic the monitor never analyses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor {

// Two hosts whose traffic the monitor never analyses; the capture filter leaves them out.
inline constexpr const char* kExcludedHostA = "198.51.100.250";
inline constexpr const char* kExcludedHostB = "198.51.100.251";
// Ports of name services, discovery and other programs' traffic that the capture filter leaves out.
inline constexpr uint16_t kExcludedPorts[] = {137, 5355, 53, 5353, 1234, 5735, 12345, 12346};

// Room for the capture filter text of every link type.
inline constexpr size_t kCaptureFilterSize = 8192;

// Writes the capture filter text for an adapter or capture file of the link type into buf; false when
// size cannot hold it (kCaptureFilterSize bytes always do).
bool BuildCaptureFilter(int linkType, char* buf, size_t size);

namespace detail {

// The value of a dotted IPv4 text (four decimal numbers) as the header carries it, in host order.
constexpr uint32_t DottedValue(const char* text) {
  uint32_t value = 0;
  uint32_t part = 0;
  for (; *text != '\0'; ++text) {
    if (*text == '.') {
      value = value << 8 | part;
      part = 0;
    } else {
      part = part * 10 + static_cast<uint32_t>(*text - '0');
    }
  }
  return value << 8 | part;
}

// One bit per port number, set for the excluded ports: a port is judged by one look, not a loop.
struct PortBits {
  uint64_t words[65536 / 64] = {};
  constexpr PortBits() {
    for (const uint16_t port : kExcludedPorts) words[port / 64] |= uint64_t{1} << (port % 64);
  }
};
inline constexpr PortBits kExcludedPortBits{};

}  // namespace detail

inline constexpr uint32_t kExcludedHostAValue = detail::DottedValue(kExcludedHostA);
inline constexpr uint32_t kExcludedHostBValue = detail::DottedValue(kExcludedHostB);

// Whether the filter leaves out a datagram from or to this port.
inline bool IsExcludedPort(uint16_t port) {
  return (detail::kExcludedPortBits.words[port / 64] >> (port % 64) & 1) != 0;
}

// Whether the filter leaves out an IPv4 datagram from or to this address (the header's 32 bits, read in
// network order).
inline bool IsExcludedHost(uint32_t address) {
  return address == kExcludedHostAValue || address == kExcludedHostBValue;
}

}  // namespace vantor
