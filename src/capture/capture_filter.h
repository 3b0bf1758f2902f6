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

// Room for the capture filter text.
inline constexpr size_t kCaptureFilterSize = 1024;

// Writes the capture filter text for an adapter or capture file of the link type into buf
// (kCaptureFilterSize bytes hold it).
void BuildCaptureFilter(int linkType, char* buf, size_t size);

}  // namespace vantor
