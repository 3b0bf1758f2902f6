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

#include <cstring>

#include "capture/capture.h"
#include "capture/capture_drops.h"
#include "net/ethernet_type.h"
#include "net/ip_header.h"

namespace vantor {
namespace {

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
    out->src = Address::IPv4(frame.data + header.sourceAt);
    out->dst = Address::IPv4(frame.data + header.destinationAt);
  } else {
    out->src = Address::IPv6(frame.data + header.sourceAt);
    out->dst = Address::IPv6(frame.data + header.destinationAt);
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
