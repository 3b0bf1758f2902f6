// Frame to datagram: link header (Ethernet with up to two VLAN tags and PPPoE, see ethernet_type.h; Linux
// cooked; raw IP; BSD loopback), IPv4 or IPv6 with extension headers (see ip_header.h), UDP header; and the
// Ethernet frame a router's TZSP datagram carries.
//
// UDP header (8 bytes):
//   0        1        2        3
//  +--------+--------+--------+--------+
//  |   source port   |   dest. port    |  0
//  +--------+--------+--------+--------+
//  |     length      |    checksum     |  4  length: header + payload
//  +--------+--------+--------+--------+
//
// Linux cooked capture, version 1 (16 bytes) and version 2 (20 bytes), the IP header behind them:
//
//   0        2        4        6                          14       16
//  +--------+--------+--------+--------------------------+--------+
//  | packet | ARPHRD | address| link-layer address       |protocol|                        v1
//  | type   | type   | length | (8 bytes, padded)        |        |
//  +--------+--------+--------+--------------------------+--------+
//   0        2        4                 8        10   11   12                          20
//  +--------+--------+-----------------+--------+----+----+--------------------------+
//  |protocol|reserved| interface index | ARPHRD |pkt |addr| link-layer address       |   v2
//  |        |        |                 | type   |type|len | (8 bytes, padded)        |
//  +--------+--------+-----------------+--------+----+----+--------------------------+
//  protocol: an Ethernet type, 0x0800 IPv4 or 0x86DD IPv6 for the frames the monitor reads. A router's
//  PPPoE session frames are not read here: with `-i any` the same datagrams come through its PPP link too.
//
// TZSP, a mirrored frame in a UDP datagram to port 37008 (the datagram's payload):
//
//   0        1        2        3
//  +--------+--------+--------+--------+
//  |version |  type  |  encapsulation  |  version 1; type 0 (received) or 1 (to transmit); 1: Ethernet
//  +--------+--------+--------+--------+
//  | tagged fields ...        |  END   |  each field: tag, length, value bytes; the padding tag (0) and
//  +--------+--------+--------+--------+  END (1) are one byte alone
//  | the Ethernet frame ...
#include "platform/network_headers.h"

#include <cstring>

#include "capture/capture.h"
#include "capture/capture_filter.h"
#include "capture/common_frame.h"
#include "net/ethernet_type.h"
#include "net/ip_header.h"

namespace vantor {
namespace {

constexpr size_t kSllProtocolOffset = 14;
constexpr size_t kSll2ProtocolOffset = 0;

constexpr uint8_t kTzspVersion = 1;
constexpr uint8_t kTzspReceived = 0;
constexpr uint8_t kTzspToTransmit = 1;
constexpr uint16_t kTzspEthernet = 1;
constexpr uint8_t kTzspPadding = 0;
constexpr uint8_t kTzspEnd = 1;
constexpr size_t kTzspFieldsOffset = 4;

bool IsIpType(uint16_t type) { return type == kEtherTypeIPv4 || type == kEtherTypeIPv6; }

// Finds the UDP header behind the IP header at ip and writes the addresses; returns its offset in
// the frame or a failure.
[[gnu::always_inline]] inline DecodeResult LocateUdp(const ByteReader& frame, size_t ip, size_t* udp, Datagram* out) {
  IpHeader header;
  const IpHeaderRead read = ReadIpHeader(frame, ip, &header);
  if (read == IpHeaderRead::kTooShort) return DecodeResult::kTooShort;
  if (read == IpHeaderRead::kNotIp) return DecodeResult::kNotIp;
  if (header.version == 4 && header.totalLength < header.headerLength) return DecodeResult::kMalformed;
  if (header.fragmentOffset != 0) return DecodeResult::kLaterFragment;
  if (header.protocol != kIpProtocolUdp) return DecodeResult::kNotUdp;
  if (header.version == 4) {
    out->src = Address::IPv4(frame.data + header.sourceAt);
    out->dst = Address::IPv4(frame.data + header.destinationAt);
  } else {
    out->src = Address::IPv6(frame.data + header.sourceAt);
    out->dst = Address::IPv6(frame.data + header.destinationAt);
  }
  *udp = ip + header.headerLength;
  return DecodeResult::kOk;
}

// The datagram whose IP header starts at ip, all but its capture time. The decoder's steps are inlined:
// calls between them cost a datagram of another program a third of its decoding (bench/).
[[gnu::always_inline]] inline DecodeResult DecodeIp(const ByteReader& frame, size_t ip, Datagram* out) {
  size_t udp = 0;
  const DecodeResult result = LocateUdp(frame, ip, &udp, out);
  if (result != DecodeResult::kOk) return result;
  uint16_t length = 0;
  if (!frame.be16(udp, &out->srcPort) || !frame.be16(udp + 2, &out->dstPort) || !frame.be16(udp + 4, &length) ||
      !frame.Has(udp, 8))
    return DecodeResult::kTooShort;
  out->udpLength = length;
  out->payload = frame.data + udp + 8;
  const int32_t captured = static_cast<int32_t>(frame.size - (udp + 8));
  const int32_t declared = length >= 8 ? length - 8 : 0;
  out->payloadLength = captured < declared ? captured : declared;
  return DecodeResult::kOk;
}

// Where an Ethernet frame's IP header starts: behind its VLAN tags, and behind a PPPoE session header
// when it has one. A third tag, or a protocol other than IPv4 and IPv6, is not the game's traffic: the
// capture filter passes neither.
[[gnu::always_inline]] inline DecodeResult LocateIpInEthernet(const ByteReader& frame, size_t* ip) {
  size_t typeAt = 0;
  uint16_t type = 0;
  if (!ReadEthernetType(frame, &typeAt, &type)) return DecodeResult::kTooShort;
  if (IsIpType(type)) {
    *ip = typeAt + 2;
    return DecodeResult::kOk;
  }
  if (type != kEtherTypePppoeSession) return DecodeResult::kNotIp;
  const size_t pppoe = typeAt + 2;
  uint16_t protocol = 0;
  if (!frame.be16(pppoe + kPppProtocolOffset, &protocol)) return DecodeResult::kTooShort;
  if (protocol != kPppIPv4 && protocol != kPppIPv6) return DecodeResult::kNotIp;
  *ip = pppoe + kPppoeHeaderLength;
  return DecodeResult::kOk;
}

// An Ethernet frame's datagram, all but its capture time; the common frame in one look.
[[gnu::always_inline]] inline DecodeResult DecodeEthernet(const ByteReader& frame, Datagram* out) {
  CommonFrame common;
  if (ReadCommonFrame(frame, &common) && IsPlainDatagram(common)) return CommonFrameDatagram(common, frame, out);
  size_t ip = 0;
  const DecodeResult link = LocateIpInEthernet(frame, &ip);
  return link == DecodeResult::kOk ? DecodeIp(frame, ip, out) : link;
}

// The link protocol field of a Linux cooked frame names IPv4 or IPv6.
DecodeResult CheckCookedProtocol(const ByteReader& frame, size_t protocolAt) {
  uint16_t protocol = 0;
  if (!frame.be16(protocolAt, &protocol)) return DecodeResult::kTooShort;
  return IsIpType(protocol) ? DecodeResult::kOk : DecodeResult::kNotIp;
}

// A raw IP link of one version carries that version only.
DecodeResult CheckIpVersion(const ByteReader& frame, uint8_t version) {
  uint8_t first = 0;
  if (!frame.u8(0, &first)) return DecodeResult::kTooShort;
  return (first >> 4) == version ? DecodeResult::kOk : DecodeResult::kNotIp;
}

// Where the IP header of a frame of a link type other than Ethernet starts.
DecodeResult LocateIp(int linkType, const ByteReader& frame, size_t* ip) {
  const int length = LinkHeaderLength(linkType);
  if (length < 0) return DecodeResult::kNotIp;
  *ip = static_cast<size_t>(length);
  switch (linkType) {
    case kLinkLinuxSll: return CheckCookedProtocol(frame, kSllProtocolOffset);
    case kLinkLinuxSll2: return CheckCookedProtocol(frame, kSll2ProtocolOffset);
    case kLinkIPv4: return CheckIpVersion(frame, 4);
    case kLinkIPv6: return CheckIpVersion(frame, 6);
    default: return DecodeResult::kOk;
  }
}

// Whether the capture filter, had it seen the datagram on its own, would have left it out.
bool ExcludedByCaptureFilter(const Datagram& datagram) {
  if (IsExcludedPort(datagram.srcPort) || IsExcludedPort(datagram.dstPort)) return true;
  if (datagram.src.family() != Address::Family::kIPv4) return false;
  uint32_t source = 0;
  uint32_t destination = 0;
  ByteReader{datagram.src.bytes(), 4}.be32(0, &source);
  ByteReader{datagram.dst.bytes(), 4}.be32(0, &destination);
  return IsExcludedHost(source) || IsExcludedHost(destination);
}

// Replaces a TZSP datagram by the datagram of the Ethernet frame it carries. That frame is judged as the
// capture filter judges a frame it sees, and a TZSP datagram inside it is not unwrapped again.
DecodeResult DecodeMirroredFrame(Datagram* out) {
  const ByteReader tzsp = out->Payload();
  uint8_t version = 0;
  uint8_t type = 0;
  uint16_t encapsulation = 0;
  if (!tzsp.u8(0, &version) || !tzsp.u8(1, &type) || !tzsp.be16(2, &encapsulation)) return DecodeResult::kTooShort;
  if (version != kTzspVersion || (type != kTzspReceived && type != kTzspToTransmit) || encapsulation != kTzspEthernet)
    return DecodeResult::kNotIp;
  // Every field moves the walk on by one byte at least, so it ends within the payload.
  size_t at = kTzspFieldsOffset;
  for (uint8_t tag = kTzspPadding; tag != kTzspEnd;) {
    if (!tzsp.u8(at++, &tag)) return DecodeResult::kTooShort;
    if (tag == kTzspPadding || tag == kTzspEnd) continue;
    uint8_t length = 0;
    if (!tzsp.u8(at, &length)) return DecodeResult::kTooShort;
    at += 1 + static_cast<size_t>(length);
  }
  const DecodeResult result = DecodeEthernet(ByteReader{tzsp.data + at, tzsp.size - at}, out);
  if (result != DecodeResult::kOk) return result;
  if (out->dstPort == kTzspPort) return DecodeResult::kNotIp;
  return ExcludedByCaptureFilter(*out) ? DecodeResult::kFilteredOut : DecodeResult::kOk;
}

}  // namespace

int LinkHeaderLength(int linkType) {
  switch (linkType) {
    case kLinkEthernet: return 14;
    case kLinkRawIp:
    case kLinkRawIpFile:
    case kLinkRawIpOpenBsd:
    case kLinkIPv4:
    case kLinkIPv6: return 0;
    case kLinkNull: return 4;
    case kLinkLinuxSll: return 16;
    case kLinkLinuxSll2: return 20;
    default: return -1;
  }
}

bool DecodesLinkType(int linkType) { return LinkHeaderLength(linkType) >= 0; }

bool CapturesOnLinkType(int linkType) { return DecodesLinkType(linkType) && linkType != kLinkNull; }

DecodeResult DecodeFrame(int linkType, const pcap_pkthdr* header, const uint8_t* frame, Datagram* out) {
  const ByteReader bytes{frame, header->caplen};
  DecodeResult result = DecodeResult::kOk;
  if (linkType == kLinkEthernet) {
    result = DecodeEthernet(bytes, out);
  } else {
    size_t ip = 0;
    result = LocateIp(linkType, bytes, &ip);
    if (result == DecodeResult::kOk) result = DecodeIp(bytes, ip, out);
  }
  if (result == DecodeResult::kOk && out->dstPort == kTzspPort) result = DecodeMirroredFrame(out);
  out->captured = header->ts;
  return result;
}

bool HandleFrame(int linkType, const pcap_pkthdr* header, const u_char* frame, const DatagramSink& sink) {
  Datagram datagram;
  if (DecodeFrame(linkType, header, frame, &datagram) != DecodeResult::kOk) return false;
  return sink(datagram);
}

}  // namespace vantor
