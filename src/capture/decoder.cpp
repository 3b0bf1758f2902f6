// Frame to datagram: link header, IPv4 or IPv6 (with extension headers), UDP header, dispatch.
//
// IPv4 header (IHL in 32-bit words, options follow byte 19):
//   0      1      2      3
//  +------+------+------+------+
//  |ver|ihl| tos | total length|
//  | identification |flags|frag|   frag offset: low 13 bits of bytes 6..7
//  | ttl  |proto | checksum    |   proto 17 = UDP
//  |      source address       |   bytes 12..15
//  |   destination address     |   bytes 16..19
//  +------+------+------+------+
// IPv6 header (40 bytes): byte 6 next header, bytes 8..23 source, 24..39 destination. Extension
// headers hop-by-hop (0), routing (43) and destination options (60) are (byte 1 + 1) * 8 long;
// fragment (44) is 8 long and its offset is the high 13 bits of bytes 2..3.
// UDP header (8 bytes): source port, destination port, length (header + payload), checksum.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "capture/capture.h"
#include "match/match_session.h"
#include "match/classifier.h"
#include "speedtest/speed_servers.h"

namespace vantor {

int32_t g_nUdpLenth = 0;
int32_t g_nPayloadLength = 0;

namespace {

constexpr uint8_t kProtoUdp = 17;
constexpr uint8_t kIPv6HopByHop = 0;
constexpr uint8_t kIPv6Routing = 43;
constexpr uint8_t kIPv6Fragment = 44;
constexpr uint8_t kIPv6DestOptions = 60;
constexpr int kMaxIPv6ExtensionHeaders = 8;

// Dotted decimal without leading zeros, written straight into the buffer.
void FormatIPv4(const uint8_t* bytes, char* out) {
  for (int i = 0; i < 4; ++i) {
    unsigned v = bytes[i];
    if (v >= 100) *out++ = static_cast<char>('0' + v / 100);
    if (v >= 10) *out++ = static_cast<char>('0' + v / 10 % 10);
    *out++ = static_cast<char>('0' + v % 10);
    if (i < 3) *out++ = '.';
  }
  *out = '\0';
}

// The text iptosv6 gives an address without a scope (the numeric name service formats it this very way),
// without the service's per-call set-up: every IPv6 datagram on the adapter comes through here.
void FormatIPv6(const uint8_t* bytes, char* out) {
  if (inet_ntop(AF_INET6, bytes, out, kAddressTextSize) == nullptr) std::strcpy(out, "ERROR!");
}

// Finds the UDP header behind the IPv4 header at ip; returns its offset in the frame or a failure.
DecodeResult LocateUdpInIPv4(const ByteReader& frame, size_t ip, size_t* udp, Datagram* out) {
  uint8_t versionAndLength = 0;
  uint8_t protocol = 0;
  uint16_t fragment = 0;
  if (!frame.u8(ip, &versionAndLength) || !frame.Has(ip, 20)) return DecodeResult::kTooShort;
  size_t headerLength = static_cast<size_t>(versionAndLength & 0x0f) * 4;
  if (headerLength < 20 || !frame.Has(ip, headerLength)) return DecodeResult::kTooShort;
  frame.be16(ip + 6, &fragment);
  if ((fragment & 0x1fff) != 0) return DecodeResult::kLaterFragment;
  frame.u8(ip + 9, &protocol);
  if (protocol != kProtoUdp) return DecodeResult::kNotUdp;
  FormatIPv4(frame.data + ip + 12, out->src);
  FormatIPv4(frame.data + ip + 16, out->dst);
  *udp = ip + headerLength;
  return DecodeResult::kOk;
}

DecodeResult LocateUdpInIPv6(const ByteReader& frame, size_t ip, size_t* udp, Datagram* out) {
  if (!frame.Has(ip, 40)) return DecodeResult::kTooShort;
  uint8_t next = 0;
  frame.u8(ip + 6, &next);
  size_t offset = ip + 40;
  for (int hops = 0; next != kProtoUdp; ++hops) {
    if (hops == kMaxIPv6ExtensionHeaders) return DecodeResult::kNotUdp;
    uint8_t following = 0;
    uint8_t lengthUnits = 0;
    if (!frame.u8(offset, &following) || !frame.u8(offset + 1, &lengthUnits)) return DecodeResult::kTooShort;
    size_t length = 0;
    if (next == kIPv6HopByHop || next == kIPv6Routing || next == kIPv6DestOptions) {
      length = (static_cast<size_t>(lengthUnits) + 1) * 8;
    } else if (next == kIPv6Fragment) {
      uint16_t fragmentField = 0;
      if (!frame.be16(offset + 2, &fragmentField)) return DecodeResult::kTooShort;
      if ((fragmentField & 0xfff8) != 0) return DecodeResult::kLaterFragment;
      length = 8;
    } else {
      return DecodeResult::kNotUdp;
    }
    if (!frame.Has(offset, length)) return DecodeResult::kTooShort;
    next = following;
    offset += length;
  }
  FormatIPv6(frame.data + ip + 8, out->src);
  FormatIPv6(frame.data + ip + 24, out->dst);
  *udp = offset;
  return DecodeResult::kOk;
}

}  // namespace

int LinkHeaderLength(int linkType) {
  switch (linkType) {
    case kLinkEthernet: return 14;
    case kLinkRawIp:
    case kLinkRawIpFile: return 0;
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
  const size_t ip = static_cast<size_t>(linkLength);
  uint8_t first = 0;
  if (!bytes.u8(ip, &first)) return DecodeResult::kTooShort;

  size_t udp = 0;
  DecodeResult result = DecodeResult::kNotIp;
  if ((first >> 4) == 4)
    result = LocateUdpInIPv4(bytes, ip, &udp, out);
  else if ((first >> 4) == 6)
    result = LocateUdpInIPv6(bytes, ip, &udp, out);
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
  return DecodeResult::kOk;
}

DatagramHandler ChooseHandler(const Datagram& datagram) {
  const bool speedPort = datagram.srcPort == kSpeedTestPort || datagram.dstPort == kSpeedTestPort;
  return speedPort && datagram.udpLength < 20 ? speed_handler : stun_handler;
}

void packet_handler(u_char* /*user*/, const pcap_pkthdr* header, const u_char* frame) {
  Datagram datagram;
  if (DecodeFrame(g_nNetCardType.load(std::memory_order_relaxed), header, frame, &datagram) != DecodeResult::kOk)
    return;
  g_nUdpLenth = datagram.udpLength;
  g_nPayloadLength = datagram.payloadLength;
  ChooseHandler(datagram)(datagram.src, datagram.srcPort, datagram.dst, datagram.dstPort, header,
                          datagram.payload);
}

void* threadpcap(void* arg) {
  pcap_loop(static_cast<pcap_t*>(arg), 0, packet_handler, nullptr);
  return nullptr;
}

}  // namespace vantor
