// Frame building: Ethernet or raw IP, IPv4 with options or IPv6 with extension headers, UDP.
//
// Ethernet header (14 bytes): destination MAC (6), source MAC (6), EtherType (2): 0x0800 IPv4, 0x86DD IPv6.
// Each VLAN tag is 4 bytes put in front of the EtherType: tag protocol (2), control field (2).
// IPv4 header (20 bytes + options):
//  +--------+--------+--------+--------+
//  |ver|ihl |  tos   |  total length   |
//  | identification  |flags|frag offset|
//  |  ttl   | proto  | header checksum |   proto 17 = UDP
//  |          source address           |
//  |        destination address        |
//  +--------+--------+--------+--------+
// IPv6 header (40 bytes): version 6 in the high nibble of byte 0, payload length at 4..5, next header
// at 6, hop limit at 7, source at 8..23, destination at 24..39. Each extension header written here is
// 8 bytes long, its own next-header field at byte 0 (a fragment header with offset 0).
// UDP header (8 bytes): source port, destination port, length (header + payload), checksum.
// PPPoE session header (6 bytes, then the 2-byte PPP protocol 0x0021 IPv4 or 0x0057 IPv6): version and
// type 0x11, code 0, session id, length of the PPP frame. Its EtherType is 0x8864.
// TZSP (a UDP payload): version 1, type 0 (a received frame), encapsulation 1 (Ethernet) in two bytes,
// tagged fields (tag, length, value), the END field (1), the frame.
#include "traffic/udp_frame.h"

#include "platform/network_headers.h"

#include <stdexcept>

#include "capture/capture.h"

namespace vantor::traffic {
namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value >> 8);
  out[at + 1] = static_cast<uint8_t>(value & 0xff);
}

bool IsIPv6(const std::string& text) { return text.find(':') != std::string::npos; }

uint16_t HeaderChecksum(const std::vector<uint8_t>& frame, size_t from, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < length; i += 2) sum += static_cast<uint32_t>(frame[from + i] << 8 | frame[from + i + 1]);
  while (sum > 0xffff) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint16_t>(~sum & 0xffff);
}

}  // namespace

std::vector<uint8_t> BuildUdpFrame(const FrameSpec& spec) {
  std::vector<uint8_t> frame;
  // Room for the largest headers first: g++ 12 otherwise warns wrongly about growing an empty vector.
  frame.reserve(14 + 60 + 8 + spec.payload.size());
  if (spec.linkType == 1) {
    frame = {0x02, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 0, 0, 0x02, 0x08, 0x00};
    if (IsIPv6(spec.src)) frame[12] = 0x86, frame[13] = 0xdd;
  }
  const size_t ip = frame.size();
  const size_t udpTotal = 8 + spec.payload.size();
  if (!IsIPv6(spec.src)) {
    const size_t headerLength = 20 + 4 * static_cast<size_t>(spec.ipv4OptionWords);
    frame.resize(ip + headerLength, 0);
    frame[ip] = static_cast<uint8_t>(0x40 | (headerLength / 4));
    Put16(frame, ip + 2, static_cast<uint16_t>(headerLength + udpTotal));
    frame[ip + 8] = 64;
    frame[ip + 9] = 17;
    if (inet_pton(AF_INET, spec.src.c_str(), &frame[ip + 12]) != 1 ||
        inet_pton(AF_INET, spec.dst.c_str(), &frame[ip + 16]) != 1)
      throw std::invalid_argument("bad IPv4 text");
    for (size_t i = 20; i < headerLength; ++i) frame[ip + i] = 1;  // NOP options
    Put16(frame, ip + 10, HeaderChecksum(frame, ip, headerLength));
  } else {
    frame.resize(ip + 40, 0);
    frame[ip] = 0x60;
    frame[ip + 7] = 64;
    if (inet_pton(AF_INET6, spec.src.c_str(), &frame[ip + 8]) != 1 ||
        inet_pton(AF_INET6, spec.dst.c_str(), &frame[ip + 24]) != 1)
      throw std::invalid_argument("bad IPv6 text");
    size_t nextField = ip + 6;
    for (uint8_t type : spec.ipv6Extensions) {
      frame[nextField] = type;
      const size_t at = frame.size();
      frame.resize(at + 8, 0);
      nextField = at;
    }
    frame[nextField] = 17;
    Put16(frame, ip + 4, static_cast<uint16_t>(frame.size() - ip - 40 + udpTotal));
  }
  const size_t udp = frame.size();
  frame.resize(udp + 8, 0);
  Put16(frame, udp, spec.srcPort);
  Put16(frame, udp + 2, spec.dstPort);
  Put16(frame, udp + 4,
        static_cast<uint16_t>(spec.udpLengthOverride >= 0 ? spec.udpLengthOverride : static_cast<int>(udpTotal)));
  frame.insert(frame.end(), spec.payload.begin(), spec.payload.end());
  return frame;
}

std::vector<uint8_t> WithVlanTags(std::vector<uint8_t> ethernetFrame, const std::vector<VlanTag>& tags) {
  constexpr size_t kAddresses = 12;
  if (ethernetFrame.size() < kAddresses) throw std::invalid_argument("frame too short for VLAN tags");
  std::vector<uint8_t> inserted(4 * tags.size());
  for (size_t i = 0; i < tags.size(); ++i) {
    Put16(inserted, 4 * i, tags[i].protocol);
    Put16(inserted, 4 * i + 2, tags[i].control);
  }
  ethernetFrame.insert(ethernetFrame.begin() + kAddresses, inserted.begin(), inserted.end());
  return ethernetFrame;
}

std::vector<uint8_t> InPppoeSession(std::vector<uint8_t> ethernetFrame, uint16_t session) {
  constexpr size_t kType = 12;
  if (ethernetFrame.size() < kType + 2) throw std::invalid_argument("frame too short for PPPoE");
  const uint16_t type = static_cast<uint16_t>(ethernetFrame[kType] << 8 | ethernetFrame[kType + 1]);
  if (type != 0x0800 && type != 0x86dd) throw std::invalid_argument("not an untagged IP frame");
  const size_t pppLength = 2 + ethernetFrame.size() - (kType + 2);
  std::vector<uint8_t> header(8);
  header[0] = 0x11;
  Put16(header, 2, session);
  Put16(header, 4, static_cast<uint16_t>(pppLength));
  Put16(header, 6, type == 0x0800 ? 0x0021 : 0x0057);
  Put16(ethernetFrame, kType, 0x8864);
  ethernetFrame.insert(ethernetFrame.begin() + kType + 2, header.begin(), header.end());
  return ethernetFrame;
}

std::vector<uint8_t> TzspWrapping(const std::vector<uint8_t>& ethernetFrame, const std::vector<uint8_t>& fields) {
  std::vector<uint8_t> wrapping = {1, 0, 0, 1};
  wrapping.insert(wrapping.end(), fields.begin(), fields.end());
  wrapping.push_back(1);
  wrapping.insert(wrapping.end(), ethernetFrame.begin(), ethernetFrame.end());
  return wrapping;
}

std::vector<uint8_t> InTzsp(const std::vector<uint8_t>& ethernetFrame, FrameSpec outer,
                            const std::vector<uint8_t>& fields) {
  outer.dstPort = kTzspPort;
  outer.payload = TzspWrapping(ethernetFrame, fields);
  return BuildUdpFrame(outer);
}

}  // namespace vantor::traffic
