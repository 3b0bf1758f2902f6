// The IP header of a frame, IPv4 or IPv6, read once for the decoder and the capture file filter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/byte_reader.h"

namespace vantor {

// IPv4 header (IHL in 32-bit words, options follow byte 19):
//
//   0        1        2        3
//  +--------+--------+--------+--------+
//  |ver| ihl|  tos   |  total length   |  0
//  +--------+--------+--------+--------+
//  |  identification |flags+frag offset|  4  fragment offset: low 13 bits of bytes 6..7
//  +--------+--------+--------+--------+
//  |  ttl   | proto  |    checksum     |  8  proto 17: UDP
//  +--------+--------+--------+--------+
//  |          source address           | 12
//  +--------+--------+--------+--------+
//  |        destination address        | 16
//  +--------+--------+--------+--------+
//  |  options (ihl > 5) ...            | 20
//
// IPv6 header (40 bytes), then extension headers until the transport's:
//
//   0        1        2        3
//  +--------+--------+--------+--------+
//  |ver| traffic class, flow label     |  0
//  +--------+--------+--------+--------+
//  |  payload length | next   | hops   |  4  next header: 17 UDP, or an extension header
//  +--------+--------+--------+--------+
//  |   source address (16 bytes)       |  8
//  +--------+--------+--------+--------+
//  | destination address (16 bytes)    | 24
//  +--------+--------+--------+--------+
//
//  extension header        | byte 0 | byte 1         | bytes 2..3                 | length
//  hop-by-hop (0)          | next   | length units   |                            | (units + 1) * 8
//  routing (43)            | next   | length units   |                            | (units + 1) * 8
//  destination options (60)| next   | length units   |                            | (units + 1) * 8
//  fragment (44)           | next   | reserved       | offset: high 13 bits       | 8
inline constexpr uint8_t kIpProtocolUdp = 17;
inline constexpr size_t kIPv4MinimumHeaderLength = 20;
inline constexpr size_t kIPv6FixedHeaderLength = 40;
// Extension headers followed before a datagram is taken for something other than the game's.
inline constexpr int kMostIPv6ExtensionHeaders = 8;

// What the view found at the start of the IP header.
enum class IpHeaderRead {
  kOk,
  kTooShort,  // the frame ends inside the IP header or one of its extension headers
  kNotIp,     // version neither 4 nor 6
};

// The fields of an IP header that decide whether a transport header follows and where.
struct IpHeader {
  uint8_t version = 0;          // 4 or 6
  size_t headerLength = 0;      // IPv4: ihl * 4; IPv6: 40 plus the extension headers followed
  uint8_t protocol = 0;         // IPv4's protocol, IPv6's last next header followed
  uint16_t fragmentOffset = 0;  // in 8-byte units; not 0: a later fragment, no transport header in it
  uint32_t totalLength = 0;     // the datagram's length as its header declares it, IP header included
  size_t sourceAt = 0;          // where the source address starts in the frame
  size_t destinationAt = 0;     // where the destination address starts in the frame

  size_t AddressLength() const { return version == 4 ? 4 : 16; }
};

// Reads the IP header at offset at of the frame. On IPv6 the extension headers are followed up to the
// transport's (kMostIPv6ExtensionHeaders at most), and no further than a later fragment's header: then
// protocol is what that fragment header names. Every header followed lies within the frame.
IpHeaderRead ReadIpHeader(const ByteReader& frame, size_t at, IpHeader* out);

}  // namespace vantor
