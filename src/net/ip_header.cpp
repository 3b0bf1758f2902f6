// Reading an IPv4 or IPv6 header, with IPv6's extension headers, through the bounded reader.
#include "net/ip_header.h"

namespace vantor {
namespace {

constexpr uint8_t kIPv6HopByHop = 0;
constexpr uint8_t kIPv6Routing = 43;
constexpr uint8_t kIPv6Fragment = 44;
constexpr uint8_t kIPv6DestOptions = 60;
constexpr uint16_t kIPv4FragmentOffsetMask = 0x1fff;

IpHeaderRead ReadIPv4(const ByteReader& frame, size_t at, uint8_t first, IpHeader* out) {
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

IpHeaderRead ReadIPv6(const ByteReader& frame, size_t at, IpHeader* out) {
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

}  // namespace

IpHeaderRead ReadIpHeader(const ByteReader& frame, size_t at, IpHeader* out) {
  uint8_t first = 0;
  if (!frame.u8(at, &first)) return IpHeaderRead::kTooShort;
  if ((first >> 4) == 4) return ReadIPv4(frame, at, first, out);
  if ((first >> 4) == 6) return ReadIPv6(frame, at, out);
  return IpHeaderRead::kNotIp;
}

}  // namespace vantor
