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
inline constexpr uint8_t kIPv6HopByHop = 0;
inline constexpr uint8_t kIPv6Routing = 43;
inline constexpr uint8_t kIPv6Fragment = 44;
inline constexpr uint8_t kIPv6DestOptions = 60;
inline constexpr uint16_t kIPv4FragmentOffsetMask = 0x1fff;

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

// The readers are always inlined: the decoder reads a header for every datagram on the adapter, the
// capture file filter one for every frame of a file, and a call with the header in memory costs those
// paths about a fifth of their time (bench/, the other-datagram cases).

// An IPv4 header whose first byte (version and ihl) is first.
[[gnu::always_inline]] inline IpHeaderRead ReadIPv4Header(const ByteReader& frame, size_t at, uint8_t first,
                                                          IpHeader* out) {
  if (!frame.Has(at, kIPv4MinimumHeaderLength)) return IpHeaderRead::kTooShort;
  const size_t headerLength = static_cast<size_t>(first & 0x0f) * 4;
  if (headerLength < kIPv4MinimumHeaderLength || !frame.Has(at, headerLength)) return IpHeaderRead::kTooShort;
  uint16_t totalLength = 0;
  uint16_t flagsAndOffset = 0;
  frame.be16(at + 2, &totalLength);
  frame.be16(at + 6, &flagsAndOffset);
  frame.u8(at + 9, &out->protocol);
  out->version = 4;
  out->headerLength = headerLength;
  out->totalLength = totalLength;
  out->fragmentOffset = flagsAndOffset & kIPv4FragmentOffsetMask;
  out->sourceAt = at + 12;
  out->destinationAt = at + 16;
  return IpHeaderRead::kOk;
}

// An IPv6 header and the extension headers behind it.
[[gnu::always_inline]] inline IpHeaderRead ReadIPv6Header(const ByteReader& frame, size_t at, IpHeader* out) {
  if (!frame.Has(at, kIPv6FixedHeaderLength)) return IpHeaderRead::kTooShort;
  uint16_t payloadLength = 0;
  uint8_t next = 0;
  frame.be16(at + 4, &payloadLength);
  frame.u8(at + 6, &next);
  uint16_t fragmentOffset = 0;
  size_t offset = at + kIPv6FixedHeaderLength;
  for (int followed = 0; followed < kMostIPv6ExtensionHeaders && fragmentOffset == 0; ++followed) {
    const bool optionsLike = next == kIPv6HopByHop || next == kIPv6Routing || next == kIPv6DestOptions;
    if (!optionsLike && next != kIPv6Fragment) break;
    uint8_t following = 0;
    uint8_t lengthUnits = 0;
    if (!frame.u8(offset, &following) || !frame.u8(offset + 1, &lengthUnits)) return IpHeaderRead::kTooShort;
    size_t length = 8;
    if (optionsLike) {
      length = (static_cast<size_t>(lengthUnits) + 1) * 8;
    } else {
      // A later fragment ends the walk: what follows its header is a piece of the payload.
      uint16_t offsetAndFlags = 0;
      if (!frame.be16(offset + 2, &offsetAndFlags)) return IpHeaderRead::kTooShort;
      fragmentOffset = offsetAndFlags >> 3;
    }
    if (!frame.Has(offset, length)) return IpHeaderRead::kTooShort;
    next = following;
    offset += length;
  }
  out->version = 6;
  out->headerLength = offset - at;
  out->protocol = next;
  out->fragmentOffset = fragmentOffset;
  out->totalLength = static_cast<uint32_t>(kIPv6FixedHeaderLength) + payloadLength;
  out->sourceAt = at + 8;
  out->destinationAt = at + 24;
  return IpHeaderRead::kOk;
}

// Reads the IP header at offset at of the frame. On IPv6 the extension headers are followed up to the
// transport's (kMostIPv6ExtensionHeaders at most), and no further than a later fragment's header: then
// protocol is what that fragment header names. Every header followed lies within the frame.
[[gnu::always_inline]] inline IpHeaderRead ReadIpHeader(const ByteReader& frame, size_t at, IpHeader* out) {
  uint8_t first = 0;
  if (!frame.u8(at, &first)) return IpHeaderRead::kTooShort;
  if ((first >> 4) == 4) return ReadIPv4Header(frame, at, first, out);
  if ((first >> 4) == 6) return ReadIPv6Header(frame, at, out);
  return IpHeaderRead::kNotIp;
}

}  // namespace vantor
