// The live capture filter over a capture file's frames: a direct test of plain IPv4 datagrams (untagged,
// behind VLAN tags, in PPPoE sessions), libpcap's compiled filter for the rest.
#include "capture/file_filter.h"

#include "capture/capture.h"
#include "capture/capture_filter.h"
#include "capture/common_frame.h"
#include "net/byte_reader.h"
#include "net/ethernet_type.h"
#include "net/ip_header.h"

namespace vantor {
namespace {

// The quick test judges IPv4 datagrams without options (header length 20, see ip_header.h) that are
// not later fragments and whose UDP ports were captured: the ports are the first four bytes behind the
// IP header.
constexpr size_t kPortBytes = 4;

// Where an Ethernet frame's IPv4 header is for the quick test: behind at most two VLAN tags, or in a PPPoE
// session behind at most one, as the filter text has them. False for every other frame.
bool LocateEthernetIPv4(const ByteReader& bytes, size_t* ip) {
  size_t typeAt = 0;
  uint16_t type = 0;
  if (!ReadEthernetType(bytes, &typeAt, &type)) return false;
  if (type == kEtherTypeIPv4) {
    *ip = typeAt + 2;
    return true;
  }
  uint16_t protocol = 0;
  if (type != kEtherTypePppoeSession || typeAt > kEthernetTypeOffset + kVlanTagLength ||
      !bytes.be16(typeAt + 2 + kPppProtocolOffset, &protocol) || protocol != kPppIPv4)
    return false;
  *ip = typeAt + 2 + kPppoeHeaderLength;
  return true;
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
    case kLinkRawIpOpenBsd:
    case kLinkIPv4: quickIp_ = 0, quickType_ = -1; break;
    default: quickIp_ = -1, quickType_ = -1; break;
  }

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
  const ByteReader bytes{frame, header->caplen};
  if (ethernet_) {
    CommonFrame common;
    if (ReadCommonFrame(bytes, &common)) return CaptureFilterExcludes(common) ? FilterVerdict::kDrop : FilterVerdict::kPass;
  }
  if (quickIp_ < 0) return FilterVerdict::kAskCompiledFilter;
  size_t ip = static_cast<size_t>(quickIp_);
  uint16_t type = kEtherTypeIPv4;
  const bool located = ethernet_         ? LocateEthernetIPv4(bytes, &ip)
                       : quickType_ >= 0 ? bytes.be16(static_cast<size_t>(quickType_), &type) && type == kEtherTypeIPv4
                                         : true;
  if (!located) return FilterVerdict::kAskCompiledFilter;
  IpHeader ipHeader;
  if (ReadIpHeader(bytes, ip, &ipHeader) != IpHeaderRead::kOk || ipHeader.version != 4 ||
      ipHeader.headerLength != kIPv4MinimumHeaderLength || ipHeader.fragmentOffset != 0 ||
      !bytes.Has(ip + kIPv4MinimumHeaderLength, kPortBytes))
    return FilterVerdict::kAskCompiledFilter;
  uint32_t source = 0;
  uint32_t destination = 0;
  uint16_t sourcePort = 0;
  uint16_t destinationPort = 0;
  bytes.be32(ipHeader.sourceAt, &source);
  bytes.be32(ipHeader.destinationAt, &destination);
  bytes.be16(ip + kIPv4MinimumHeaderLength, &sourcePort);
  bytes.be16(ip + kIPv4MinimumHeaderLength + 2, &destinationPort);
  const bool excluded = ipHeader.protocol != kIpProtocolUdp || IsExcludedHost(source) || IsExcludedHost(destination) ||
                        IsExcludedPort(sourcePort) || IsExcludedPort(destinationPort);
  return excluded ? FilterVerdict::kDrop : FilterVerdict::kPass;
}

bool FileCaptureFilter::CompiledFilterPasses(const pcap_pkthdr* header, const uint8_t* frame) const {
  return pcap_offline_filter(&program_, header, frame) != 0;
}

}  // namespace vantor
