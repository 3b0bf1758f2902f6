// The live capture filter over a capture file's frames: a direct test of plain IPv4 datagrams (untagged
// or behind VLAN tags), libpcap's compiled filter for the rest.
#include "capture/file_filter.h"

#include <arpa/inet.h>

#include "capture/capture.h"
#include "capture/capture_filter.h"
#include "net/byte_reader.h"
#include "net/ethernet_type.h"

namespace vantor {
namespace {

// The part of an IPv4 datagram the quick test reads (no options: version and length byte 0x45).
//
//   0        1        2        3
//  +--------+--------+--------+--------+
//  |  0x45  |  tos   |  total length   |  0
//  +--------+--------+--------+--------+
//  |  identification |flags+frag offset|  4  offset (low 13 bits) 0: not a later fragment
//  +--------+--------+--------+--------+
//  |  ttl   | proto  |    checksum     |  8  proto 17: UDP
//  +--------+--------+--------+--------+
//  |          source address           | 12
//  +--------+--------+--------+--------+
//  |        destination address        | 16
//  +--------+--------+--------+--------+
//  |   source port   |   dest. port    | 20  the UDP header's first half
//  +--------+--------+--------+--------+
constexpr uint8_t kPlainIPv4 = 0x45;
constexpr uint16_t kFragmentOffsetMask = 0x1fff;
constexpr uint8_t kProtocolUdp = 17;
constexpr size_t kQuickBytes = 24;

bool IsExcludedPort(uint16_t port) {
  for (const uint16_t excluded : kExcludedPorts)
    if (port == excluded) return true;
  return false;
}

uint32_t AddressValue(const char* text) {
  in_addr address{};
  inet_pton(AF_INET, text, &address);
  return ntohl(address.s_addr);
}

}  // namespace

FileCaptureFilter::~FileCaptureFilter() {
  if (compiled_) pcap_freecode(&program_);
}

bool FileCaptureFilter::Init(pcap_t* file, std::string* error) {
  const int linkType = pcap_datalink(file);
  ethernet_ = linkType == kLinkEthernet;
  switch (linkType) {
    case kLinkEthernet: quickIp_ = 14, quickType_ = 12; break;
    case kLinkLinuxSll: quickIp_ = 16, quickType_ = 14; break;
    case kLinkLinuxSll2: quickIp_ = 20, quickType_ = 0; break;
    case kLinkRawIp:
    case kLinkRawIpFile:
    case kLinkRawIpOpenBsd: quickIp_ = 0, quickType_ = -1; break;
    default: quickIp_ = -1, quickType_ = -1; break;
  }
  excludedHostA_ = AddressValue(kExcludedHostA);
  excludedHostB_ = AddressValue(kExcludedHostB);

  char filter[kCaptureFilterSize];
  BuildCaptureFilter(linkType, filter, sizeof filter);
  // Compiled for the file itself: for BSD loopback captures libpcap then matches the address family
  // numbers of the systems that write them, not this one's. The filter compiler of this platform knows
  // raw IP by its own number only, so OpenBSD's raw IP is compiled as that.
  pcap_t* compiler = linkType == kLinkRawIpOpenBsd ? pcap_open_dead(kLinkRawIp, kSnapshotLength) : file;
  if (compiler == nullptr) {
    *error = "no memory";
    return false;
  }
  compiled_ = pcap_compile(compiler, &program_, filter, 1, PCAP_NETMASK_UNKNOWN) >= 0;
  if (!compiled_) *error = pcap_geterr(compiler);
  if (compiler != file) pcap_close(compiler);
  return compiled_;
}

FilterVerdict FileCaptureFilter::QuickVerdict(const pcap_pkthdr* header, const uint8_t* frame) const {
  if (quickIp_ < 0) return FilterVerdict::kAskCompiledFilter;
  const ByteReader bytes{frame, header->caplen};
  size_t ip = static_cast<size_t>(quickIp_);
  uint16_t type = kEtherTypeIPv4;
  size_t typeAt = 0;
  const bool typeRead = ethernet_         ? ReadEthernetType(bytes, &typeAt, &type)
                        : quickType_ >= 0 ? bytes.be16(static_cast<size_t>(quickType_), &type)
                                          : true;
  if (ethernet_) ip = typeAt + 2;
  uint8_t first = 0;
  uint16_t fragment = 0;
  if (!typeRead || type != kEtherTypeIPv4 || !bytes.Has(ip, kQuickBytes) || !bytes.u8(ip, &first) ||
      first != kPlainIPv4 || !bytes.be16(ip + 6, &fragment) || (fragment & kFragmentOffsetMask) != 0)
    return FilterVerdict::kAskCompiledFilter;
  uint8_t protocol = 0;
  uint32_t source = 0;
  uint32_t destination = 0;
  uint16_t sourcePort = 0;
  uint16_t destinationPort = 0;
  bytes.u8(ip + 9, &protocol);
  bytes.be32(ip + 12, &source);
  bytes.be32(ip + 16, &destination);
  bytes.be16(ip + 20, &sourcePort);
  bytes.be16(ip + 22, &destinationPort);
  const bool excluded = protocol != kProtocolUdp || source == excludedHostA_ || source == excludedHostB_ ||
                        destination == excludedHostA_ || destination == excludedHostB_ ||
                        IsExcludedPort(sourcePort) || IsExcludedPort(destinationPort);
  return excluded ? FilterVerdict::kDrop : FilterVerdict::kPass;
}

bool FileCaptureFilter::CompiledFilterPasses(const pcap_pkthdr* header, const uint8_t* frame) const {
  return pcap_offline_filter(&program_, header, frame) != 0;
}

}  // namespace vantor
