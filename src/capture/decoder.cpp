// Frame to datagram: link header (Ethernet with up to two VLAN tags, see ethernet_type.h), IPv4 or
// IPv6 with extension headers (see ip_header.h), UDP header.
//
// UDP header (8 bytes):
//   0        1        2        3
//  +--------+--------+--------+--------+
//  |   source port   |   dest. port    |  0
//  +--------+--------+--------+--------+
//  |     length      |    checksum     |  4  length: header + payload
//  +--------+--------+--------+--------+
#include "platform/network_headers.h"

#include <array>
#include <cstring>

#include "capture/capture.h"
#include "capture/capture_drops.h"
#include "net/ethernet_type.h"
#include "net/ip_header.h"

namespace vantor {


namespace {

// Each byte's decimal digits and a dot, so that an address is four copies instead of divisions.
struct OctetText {
  char text[4];    // digits, then '.', padded with '.'
  uint8_t digits;
};

constexpr std::array<OctetText, 256> MakeOctetTexts() {
  std::array<OctetText, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    OctetText& entry = table[v];
    uint8_t n = 0;
    if (v >= 100) entry.text[n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) entry.text[n++] = static_cast<char>('0' + v / 10 % 10);
    entry.text[n++] = static_cast<char>('0' + v % 10);
    for (uint8_t i = n; i < 4; ++i) entry.text[i] = '.';
    entry.digits = static_cast<uint8_t>(n);
  }
  return table;
}

constexpr std::array<OctetText, 256> kOctetTexts = MakeOctetTexts();

// Dotted decimal without leading zeros, written straight into the buffer (kAddressTextSize bytes).
void FormatIPv4(const uint8_t* bytes, char* out) {
  for (int i = 0; i < 4; ++i) {
    const OctetText& octet = kOctetTexts[bytes[i]];
    std::memcpy(out, octet.text, sizeof octet.text);
    out += octet.digits + 1;
  }
  out[-1] = '\0';
}

// The text SocketAddressText gives an address without a scope, written here without the name service's set-up
// and per-group printf: every IPv6 datagram on the adapter comes through here. The form is the C
// library's: lowercase groups without leading zeros, the first longest run of two or more zero groups
// as "::", and the last four bytes in dotted decimal after 96 zero bits (but not ::1 or ::), after
// ::ffff:0:0/96 and after 80 zero bits then ffff.
void FormatIPv6(const uint8_t* bytes, char* out) {
  constexpr char kHex[] = "0123456789abcdef";
  uint16_t groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  int bestStart = -1;
  int bestLength = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && groups[end] == 0) ++end;
    if (end - i > bestLength) {
      bestStart = i;
      bestLength = end - i;
    }
    i = end;
  }
  if (bestLength < 2) bestStart = -1;
  for (int i = 0; i < 8; ++i) {
    if (bestStart >= 0 && i >= bestStart && i < bestStart + bestLength) {
      if (i == bestStart) *out++ = ':';
      continue;
    }
    if (i != 0) *out++ = ':';
    if (i == 6 && bestStart == 0 &&
        (bestLength == 6 || (bestLength == 7 && groups[7] != 0x0001) || (bestLength == 5 && groups[5] == 0xffff))) {
      FormatIPv4(bytes + 12, out);
      return;
    }
    const unsigned group = groups[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (group >> shift) & 0xf;
      if (digit == 0 && !started && shift != 0) continue;
      started = true;
      *out++ = kHex[digit];
    }
  }
  if (bestStart >= 0 && bestStart + bestLength == 8) *out++ = ':';
  *out = '\0';
}

// Finds the UDP header behind the IP header at ip and writes the addresses; returns its offset in
// the frame or a failure.
DecodeResult LocateUdp(const ByteReader& frame, size_t ip, size_t* udp, Datagram* out) {
  IpHeader header;
  const IpHeaderRead read = ReadIpHeader(frame, ip, &header);
  if (read == IpHeaderRead::kTooShort) return DecodeResult::kTooShort;
  if (read == IpHeaderRead::kNotIp) return DecodeResult::kNotIp;
  if (header.fragmentOffset != 0) return DecodeResult::kLaterFragment;
  if (header.protocol != kIpProtocolUdp) return DecodeResult::kNotUdp;
  if (header.version == 4) {
    FormatIPv4(frame.data + header.sourceAt, out->src);
    FormatIPv4(frame.data + header.destinationAt, out->dst);
  } else {
    FormatIPv6(frame.data + header.sourceAt, out->src);
    FormatIPv6(frame.data + header.destinationAt, out->dst);
  }
  *udp = ip + header.headerLength;
  return DecodeResult::kOk;
}

// Where an Ethernet frame's IP header starts, behind its VLAN tags. A third tag, or a type other than
// IPv4 and IPv6, is not the game's traffic: the capture filter passes neither.
DecodeResult LocateIpInEthernet(const ByteReader& frame, size_t* ip) {
  size_t typeAt = 0;
  uint16_t type = 0;
  if (!ReadEthernetType(frame, &typeAt, &type)) return DecodeResult::kTooShort;
  if (type != kEtherTypeIPv4 && type != kEtherTypeIPv6) return DecodeResult::kNotIp;
  *ip = typeAt + 2;
  return DecodeResult::kOk;
}

}  // namespace

int LinkHeaderLength(int linkType) {
  switch (linkType) {
    case kLinkEthernet: return 14;
    case kLinkRawIp:
    case kLinkRawIpFile:
    case kLinkRawIpOpenBsd: return 0;
    case kLinkNull: return 4;
    case kLinkLinuxSll: return 16;
    case kLinkLinuxSll2: return 20;
    default: return -1;
  }
}

DecodeResult DecodeFrame(int linkType, const pcap_pkthdr* header, const uint8_t* frame, Datagram* out) {
  const ByteReader bytes{frame, header->caplen};
  const int linkLength = LinkHeaderLength(linkType);
  if (linkLength < 0) return DecodeResult::kNotIp;
  size_t ip = static_cast<size_t>(linkLength);
  if (linkType == kLinkEthernet) {
    const DecodeResult link = LocateIpInEthernet(bytes, &ip);
    if (link != DecodeResult::kOk) return link;
  }
  size_t udp = 0;
  const DecodeResult result = LocateUdp(bytes, ip, &udp, out);
  if (result != DecodeResult::kOk) return result;

  uint16_t length = 0;
  if (!bytes.be16(udp, &out->srcPort) || !bytes.be16(udp + 2, &out->dstPort) || !bytes.be16(udp + 4, &length) ||
      !bytes.Has(udp, 8))
    return DecodeResult::kTooShort;
  out->udpLength = length;
  out->payload = frame + udp + 8;
  const int32_t captured = static_cast<int32_t>(header->caplen - (udp + 8));
  const int32_t declared = length >= 8 ? length - 8 : 0;
  out->payloadLength = captured < declared ? captured : declared;
  out->captured = header->ts;
  return DecodeResult::kOk;
}

bool HandleFrame(int linkType, const pcap_pkthdr* header, const u_char* frame, const DatagramSink& sink) {
  Datagram datagram;
  if (DecodeFrame(linkType, header, frame, &datagram) != DecodeResult::kOk) return false;
  return sink(datagram);
}

}  // namespace vantor
