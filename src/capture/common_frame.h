// The frame nearly every capture is made of, read in one look for the capture filter and the decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/capture.h"
#include "capture/capture_filter.h"
#include "net/byte_reader.h"
#include "net/datagram.h"
#include "net/ethernet_type.h"
#include "net/ip_header.h"

namespace vantor {

// An untagged Ethernet frame carrying an IPv4 datagram without options, not a later fragment, carrying
// UDP, its headers all captured (the layouts are drawn in ethernet_type.h, ip_header.h, decoder.cpp):
//
//   0            12     14     16      20      23       26       30       34     36     38     40     42
//  +------------+------+------+-------+-------+--------+--------+--------+------+------+------+------+---
//  | MAC, MAC   | 0800 | 0x45 | total | frag  | proto  | source | dest.  | src  | dst  | UDP  | sum  | payload
//  |            | type | ihl 5| length| offset| 17     | address| address| port | port |length|      |
//  +------------+------+------+-------+-------+--------+--------+--------+------+------+------+------+---
//
// One check of the frame's length covers every field; the filter and the decoder take what they need
// from the one reading.
struct CommonFrame {
  uint32_t source = 0;
  uint32_t destination = 0;
  uint16_t sourcePort = 0;
  uint16_t destinationPort = 0;
  uint16_t udpLength = 0;
  uint16_t totalLength = 0;
};

inline constexpr size_t kCommonFrameIp = 14;
inline constexpr size_t kCommonFrameUdp = kCommonFrameIp + kIPv4MinimumHeaderLength;
inline constexpr size_t kCommonFrameHeaders = kCommonFrameUdp + 8;

// Reads the frame's fields; false when it is not such a frame.
[[gnu::always_inline]] inline bool ReadCommonFrame(const ByteReader& frame, CommonFrame* out) {
  if (!frame.Has(0, kCommonFrameHeaders)) return false;
  uint16_t type = 0;
  uint8_t versionAndLength = 0;
  uint16_t flagsAndOffset = 0;
  uint8_t protocol = 0;
  frame.be16(kEthernetTypeOffset, &type);
  frame.u8(kCommonFrameIp, &versionAndLength);
  frame.be16(kCommonFrameIp + 6, &flagsAndOffset);
  frame.u8(kCommonFrameIp + 9, &protocol);
  if (type != kEtherTypeIPv4 || versionAndLength != 0x45 || (flagsAndOffset & kIPv4FragmentOffsetMask) != 0 ||
      protocol != kIpProtocolUdp)
    return false;
  frame.be16(kCommonFrameIp + 2, &out->totalLength);
  frame.be32(kCommonFrameIp + 12, &out->source);
  frame.be32(kCommonFrameIp + 16, &out->destination);
  frame.be16(kCommonFrameUdp, &out->sourcePort);
  frame.be16(kCommonFrameUdp + 2, &out->destinationPort);
  frame.be16(kCommonFrameUdp + 4, &out->udpLength);
  return true;
}

// What the capture filter makes of it: left out for an excluded host or port on either side.
[[gnu::always_inline]] inline bool CaptureFilterExcludes(const CommonFrame& frame) {
  return IsExcludedHost(frame.source) || IsExcludedHost(frame.destination) || IsExcludedPort(frame.sourcePort) ||
         IsExcludedPort(frame.destinationPort);
}

// Whether the datagram is one the decoder hands on as it is: a mirrored frame's wrapping is not.
[[gnu::always_inline]] inline bool IsPlainDatagram(const CommonFrame& frame) {
  return frame.destinationPort != kTzspPort;
}

// The datagram of a plain common frame, all but its capture time.
[[gnu::always_inline]] inline DecodeResult CommonFrameDatagram(const CommonFrame& common, const ByteReader& frame,
                                                               Datagram* out) {
  if (common.totalLength < kIPv4MinimumHeaderLength) return DecodeResult::kMalformed;
  out->src = Address::IPv4(frame.data + kCommonFrameIp + 12);
  out->dst = Address::IPv4(frame.data + kCommonFrameIp + 16);
  out->srcPort = common.sourcePort;
  out->dstPort = common.destinationPort;
  out->udpLength = common.udpLength;
  out->payload = frame.data + kCommonFrameHeaders;
  const size_t inFrame = frame.size - kCommonFrameHeaders;
  const size_t declared = common.udpLength >= 8 ? common.udpLength - 8u : 0u;
  out->payloadLength = static_cast<int32_t>(inFrame < declared ? inFrame : declared);
  return DecodeResult::kOk;
}

}  // namespace vantor
