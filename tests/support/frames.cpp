// Frame building for tests: Ethernet or raw IP, IPv4 with options or IPv6 with extension headers, UDP.
#include "support/frames.h"

#include <arpa/inet.h>

#include <cstring>
#include <stdexcept>

#include "capture/capture.h"

namespace vantor::test {
namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value >> 8);
  out[at + 1] = static_cast<uint8_t>(value & 0xff);
}

bool IsIPv6(const std::string& text) { return text.find(':') != std::string::npos; }

}  // namespace

std::vector<uint8_t> BuildUdpFrame(const FrameSpec& spec) {
  std::vector<uint8_t> frame;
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
      nextField = at;  // each extension header here is 8 bytes, fragment offset 0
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

pcap_pkthdr HeaderFor(size_t size, int64_t seconds, int64_t micros) {
  pcap_pkthdr header{};
  header.ts.tv_sec = static_cast<time_t>(seconds);
  header.ts.tv_usec = static_cast<suseconds_t>(micros);
  header.caplen = static_cast<bpf_u_int32>(size);
  header.len = static_cast<bpf_u_int32>(size);
  return header;
}

void Deliver(const std::vector<uint8_t>& frame, int64_t seconds, int64_t micros) {
  pcap_pkthdr header = HeaderFor(frame.size(), seconds, micros);
  packet_handler(nullptr, &header, frame.data());
}

void DeliverUdp(const FrameSpec& spec, int64_t seconds, int64_t micros) {
  Deliver(BuildUdpFrame(spec), seconds, micros);
}

}  // namespace vantor::test
