// Capture files for replay tests: link headers of every known link type, pcap and pcapng writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/file_filter.h"
#include "support/monitor_process.h"

namespace vantor::test {

// Link types as libpcap names them in memory (pcap_open_dead takes these).
inline constexpr int kDltNull = 0;        // BSD loopback: 4-byte address family in host order
inline constexpr int kDltEthernet = 1;
inline constexpr int kDltRaw = 12;        // written to files as LINKTYPE_RAW, 101
inline constexpr int kDltLinuxSll = 113;  // Linux cooked v1, 16-byte header
inline constexpr int kDltLinuxSll2 = 276; // Linux cooked v2, 20-byte header
inline constexpr int kDltIPv4 = 228;      // raw IPv4 only
inline constexpr int kDltIPv6 = 229;      // raw IPv6 only

struct TimedFrame {
  int64_t us = 0;  // capture time, microseconds since the epoch
  std::vector<uint8_t> bytes;
};

// Puts the link header of linkType in front of an IP packet (a raw-IP frame). Ethernet gets the IP
// version's type field; the other headers carry only what their format requires.
std::vector<uint8_t> WithLinkHeader(int linkType, const std::vector<uint8_t>& ipPacket);

// Writes the frames into a new pcap file of the link type; false with the reason in error on failure.
bool WritePcapFile(const std::string& path, int linkType, const std::vector<TimedFrame>& frames,
                   std::string* error);

// Writes the frames into a new pcapng file (one section, one interface, microsecond times, or
// nanosecond times as some capture programs write them).
bool WritePcapngFile(const std::string& path, int linkType, const std::vector<TimedFrame>& frames,
                     std::string* error, bool nanoseconds = false);

// One record of a classic pcap file as ClassicPcap writes it: its header's fields, then its bytes,
// whatever the header says of them.
struct PcapRecord {
  uint32_t seconds = 1'700'000'000;
  uint32_t fraction = 0;  // microseconds or nanoseconds
  uint32_t captured = 0;
  uint32_t length = 0;
  std::vector<uint8_t> bytes;

  // A record of the frame with its true lengths.
  static PcapRecord Of(std::vector<uint8_t> frame, uint32_t fraction = 0);
};

// A classic pcap file written field by field, for the files libpcap's writer does not make: either byte
// order, nanosecond times, other versions and magic numbers, records whose header says other than their
// bytes.
struct ClassicPcap {
  static constexpr uint32_t kMicroseconds = 0xa1b2c3d4;
  static constexpr uint32_t kNanoseconds = 0xa1b23c4d;
  static constexpr uint32_t kModified = 0xa1b2cd34;

  bool bigEndian = false;
  uint32_t magic = kMicroseconds;
  uint16_t major = 2;
  uint16_t minor = 4;
  uint32_t snapshot = 65535;
  uint32_t linkType = kDltEthernet;
  std::vector<PcapRecord> records;

  std::string Bytes() const;
};

// Prepares the filter as the analysis of a capture file of linkType does: compiled for an open file, an
// empty one of that link type number written at path. False with the reason in error.
bool InitFilterForLinkType(FileCaptureFilter* filter, int linkType, const std::string& path, std::string* error);

// A file in a test's temporary folder.
inline std::string FileIn(const TempDir& dir, const std::string& name) { return dir.path() + "/" + name; }

// Reads a whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Frames in a capture file (so far: a file still being written may end inside a frame); 0 when it cannot
// be opened.
size_t FramesIn(const std::string& path);

}  // namespace vantor::test
