// Writing capture files for tests: link headers, pcap through libpcap's dump functions, pcapng by hand.
#include "support/capture_file.h"

#include <pcap/pcap.h>
#include "platform/network_headers.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vantor::test {
namespace {

bool IsIPv6Packet(const std::vector<uint8_t>& ip) { return !ip.empty() && (ip[0] >> 4) == 6; }

void PutLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void PutLe16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

// pcapng block: type, total length, body padded to 32 bits, total length again.
void PutBlock(std::string& out, uint32_t type, const std::string& body) {
  std::string padded = body;
  while (padded.size() % 4 != 0) padded.push_back('\0');
  const uint32_t total = static_cast<uint32_t>(12 + padded.size());
  PutLe32(out, type);
  PutLe32(out, total);
  out += padded;
  PutLe32(out, total);
}

}  // namespace

std::vector<uint8_t> WithLinkHeader(int linkType, const std::vector<uint8_t>& ipPacket) {
  const bool v6 = IsIPv6Packet(ipPacket);
  const uint8_t etherTypeHigh = v6 ? 0x86 : 0x08;
  const uint8_t etherTypeLow = v6 ? 0xdd : 0x00;
  std::vector<uint8_t> header;
  switch (linkType) {
    case kDltEthernet:
      header = {0x02, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 0, 0, 0x02, etherTypeHigh, etherTypeLow};
      break;
    case kDltNull: {
      const uint32_t family = v6 ? 24 : AF_INET;  // 24: the BSD value most captures of IPv6 carry
      header.resize(4);
      std::memcpy(header.data(), &family, 4);
      break;
    }
    case kDltLinuxSll:
      // packet type 0 (to us), ARPHRD_ETHER, address length 6, address (8 bytes), protocol
      header = {0, 0, 0, 1, 0, 6, 0x02, 0, 0, 0, 0, 0x01, 0, 0, etherTypeHigh, etherTypeLow};
      break;
    case kDltLinuxSll2:
      // protocol, reserved, interface index, ARPHRD_ETHER, packet type, address length, address
      header = {etherTypeHigh, etherTypeLow, 0, 0, 0, 0, 0, 2, 0, 1, 0, 6, 0x02, 0, 0, 0, 0, 0x01, 0, 0};
      break;
    default:
      break;
  }
  header.insert(header.end(), ipPacket.begin(), ipPacket.end());
  return header;
}

bool WritePcapFile(const std::string& path, int linkType, const std::vector<TimedFrame>& frames,
                   std::string* error) {
  pcap_t* dead = pcap_open_dead(linkType, 65536);
  if (dead == nullptr) {
    *error = "pcap_open_dead failed";
    return false;
  }
  pcap_dumper_t* dumper = pcap_dump_open(dead, path.c_str());
  if (dumper == nullptr) {
    *error = pcap_geterr(dead);
    pcap_close(dead);
    return false;
  }
  for (const TimedFrame& frame : frames) {
    pcap_pkthdr header{};
    header.ts.tv_sec = static_cast<time_t>(frame.us / 1'000'000);
    header.ts.tv_usec = static_cast<suseconds_t>(frame.us % 1'000'000);
    header.caplen = static_cast<bpf_u_int32>(frame.bytes.size());
    header.len = header.caplen;
    pcap_dump(reinterpret_cast<u_char*>(dumper), &header, frame.bytes.data());
  }
  pcap_dump_close(dumper);
  pcap_close(dead);
  return true;
}

bool WritePcapngFile(const std::string& path, int linkType, const std::vector<TimedFrame>& frames,
                     std::string* error, bool nanoseconds) {
  const int fileLinkType = linkType == kDltRaw ? 101 : linkType;
  std::string out;
  std::string section;
  PutLe32(section, 0x1A2B3C4D);  // byte-order magic
  PutLe16(section, 1);
  PutLe16(section, 0);
  PutLe32(section, 0xffffffff);  // section length unknown
  PutLe32(section, 0xffffffff);
  PutBlock(out, 0x0A0D0D0A, section);
  std::string interface;
  PutLe16(interface, static_cast<uint16_t>(fileLinkType));
  PutLe16(interface, 0);
  PutLe32(interface, 65536);
  if (nanoseconds) {
    PutLe16(interface, 9);  // if_tsresol: 10^-9 seconds
    PutLe16(interface, 1);
    interface += std::string("\x09\0\0\0", 4);
    PutLe32(interface, 0);  // end of options
  }
  PutBlock(out, 1, interface);
  for (const TimedFrame& frame : frames) {
    std::string packet;
    const uint64_t us = static_cast<uint64_t>(frame.us) * (nanoseconds ? 1000 : 1);
    PutLe32(packet, 0);
    PutLe32(packet, static_cast<uint32_t>(us >> 32));
    PutLe32(packet, static_cast<uint32_t>(us & 0xffffffff));
    PutLe32(packet, static_cast<uint32_t>(frame.bytes.size()));
    PutLe32(packet, static_cast<uint32_t>(frame.bytes.size()));
    packet.append(reinterpret_cast<const char*>(frame.bytes.data()), frame.bytes.size());
    PutBlock(out, 6, packet);
  }
  std::ofstream file(path, std::ios::binary);
  file << out;
  if (!file) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

PcapRecord PcapRecord::Of(std::vector<uint8_t> frame, uint32_t fraction) {
  PcapRecord record;
  record.fraction = fraction;
  record.captured = record.length = static_cast<uint32_t>(frame.size());
  record.bytes = std::move(frame);
  return record;
}

std::string ClassicPcap::Bytes() const {
  std::string out;
  const auto put = [this, &out](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<char>(value >> (8 * (bigEndian ? size - 1 - i : i))));
  };
  put(magic, 4), put(major, 2), put(minor, 2), put(0, 4), put(0, 4), put(snapshot, 4), put(linkType, 4);
  for (const PcapRecord& record : records) {
    put(record.seconds, 4), put(record.fraction, 4), put(record.captured, 4), put(record.length, 4);
    out.append(record.bytes.begin(), record.bytes.end());
  }
  return out;
}

bool InitFilterForLinkType(FileCaptureFilter* filter, int linkType, const std::string& path, std::string* error) {
  // Written field by field: libpcap's writer refuses link type numbers of other systems (OpenBSD's 14).
  ClassicPcap empty;
  empty.linkType = static_cast<uint32_t>(linkType);
  std::ofstream(path, std::ios::binary) << empty.Bytes();
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  pcap_t* file = pcap_open_offline(path.c_str(), errbuf);
  if (file == nullptr) {
    *error = errbuf;
    return false;
  }
  const bool ready = filter->Init(file, error);
  pcap_close(file);
  return ready;
}

size_t FramesIn(const std::string& path) {
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  pcap_t* file = pcap_open_offline(path.c_str(), errbuf);
  if (file == nullptr) return 0;
  size_t frames = 0;
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  while (pcap_next_ex(file, &header, &data) == 1) ++frames;
  pcap_close(file);
  return frames;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace vantor::test
