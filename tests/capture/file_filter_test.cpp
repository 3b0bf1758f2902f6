// The capture filter on a file's frames: the quick test never disagrees with libpcap's compiled filter.
#include "capture/file_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/capture_filter.h"
#include "support/capture_file.h"
#include "support/frames.h"

namespace vantor::test {
namespace {

constexpr int kLinkTypes[] = {kDltEthernet, kDltRaw, kDltLinuxSll, kDltLinuxSll2, kDltNull, kDltIPv4, kDltIPv6};

bool IsIPv6Packet(const std::vector<uint8_t>& ip) { return !ip.empty() && (ip[0] >> 4) == 6; }

// An IP packet (IPv4 or IPv6, by the address texts) carrying a UDP datagram.
std::vector<uint8_t> RawUdp(const std::string& src, uint16_t srcPort, const std::string& dst, uint16_t dstPort,
                            int optionWords = 0) {
  FrameSpec spec = UdpDatagram(src, srcPort, dst, dstPort, {0x08, 0x0b, 0, 0, 1, 2, 3, 4});
  spec.linkType = kDltRaw;
  spec.ipv4OptionWords = optionWords;
  return BuildUdpFrame(spec);
}

std::vector<uint8_t> Changed(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
  bytes[at] = value;
  return bytes;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

// The filter of a capture file of the link type, compiled as for the analysis of that file.
class FilterForFile {
 public:
  explicit FilterForFile(int linkType) {
    std::string error;
    EXPECT_TRUE(InitFilterForLinkType(&filter_, linkType, FileIn(dir_, "empty.pcap"), &error)) << error;
  }
  const FileCaptureFilter* operator->() const { return &filter_; }

 private:
  TempDir dir_;
  FileCaptureFilter filter_;
};

struct Case {
  const char* what;
  std::vector<uint8_t> ipPacket;  // the frame behind its link header
  bool passes;
  bool judgedQuickly;  // on the links with a quick test (all but BSD loopback)
};

std::vector<Case> Cases() {
  const std::vector<uint8_t> game = RawUdp("198.18.7.1", 40000, "198.19.0.2", 30001);
  return {
      {"game datagram", game, true, true},
      {"TCP segment", Changed(game, 9, 6), false, true},
      {"ICMP message", Changed(game, 9, 1), false, true},
      {"from port 53", RawUdp("198.18.7.1", 53, "198.19.0.2", 30001), false, true},
      {"to port 12346", RawUdp("198.18.7.1", 40000, "198.19.0.2", 12346), false, true},
      {"to port 5353", RawUdp("198.18.7.1", 40000, "198.19.0.2", 5353), false, true},
      {"port 12347 is not left out", RawUdp("198.18.7.1", 12347, "198.19.0.2", 30001), true, true},
      {"from the first excluded host", RawUdp(kExcludedHostA, 40000, "198.19.0.2", 30001), false, true},
      {"to the second excluded host", RawUdp("198.18.7.1", 40000, kExcludedHostB, 30001), false, true},
      // The filter finds the ports behind options itself.
      {"IPv4 options, game ports", RawUdp("198.18.7.1", 40000, "198.19.0.2", 30001, 2), true, false},
      {"IPv4 options, port 53", RawUdp("198.18.7.1", 40000, "198.19.0.2", 53, 2), false, false},
      // A later fragment has no ports: "not port 53" holds for it whatever its bytes say.
      {"later fragment with port 53 bytes", Changed(RawUdp("198.18.7.1", 53, "198.19.0.2", 30001), 7, 0x10), true,
       false},
      {"first fragment (more fragments set)", Changed(game, 6, 0x20), true, true},
      // The filter reads the ports: without them the frame is dropped.
      {"cut before the ports", Cut(game, 21), false, false},
      {"cut inside the IPv4 header", Cut(game, 12), false, false},
      {"cut after the ports", Cut(game, 24), true, true},
      {"IPv6 datagram", RawUdp("fd00:18::1", 40000, "fd00:19::2", 30001), true,
       false},
      {"IPv6 datagram to port 53", RawUdp("fd00:18::1", 40000, "fd00:19::2", 53),
       false, false},
  };
}

TEST(FileCaptureFilterTest, QuickTestAgreesWithTheCompiledFilterOnEveryLink) {
  for (const int linkType : kLinkTypes) {
    const FilterForFile filter(linkType);
    for (const Case& c : Cases()) {
      // A raw link of one IP version carries that version only.
      if ((linkType == kDltIPv4 && IsIPv6Packet(c.ipPacket)) || (linkType == kDltIPv6 && !IsIPv6Packet(c.ipPacket)))
        continue;
      SCOPED_TRACE(testing::Message() << "link type " << linkType << ": " << c.what);
      const std::vector<uint8_t> frame = WithLinkHeader(linkType, c.ipPacket);
      const pcap_pkthdr header = HeaderFor(frame.size(), 1'700'000'000, 0);
      EXPECT_EQ(filter->CompiledFilterPasses(&header, frame.data()), c.passes);
      EXPECT_EQ(filter->Passes(&header, frame.data()), c.passes);
      const FilterVerdict quick = filter->QuickVerdict(&header, frame.data());
      if (c.judgedQuickly && linkType != kDltNull && linkType != kDltIPv6)
        EXPECT_EQ(quick, c.passes ? FilterVerdict::kPass : FilterVerdict::kDrop);
      else
        EXPECT_EQ(quick, FilterVerdict::kAskCompiledFilter);
    }
  }
}

// Frames of mirrors: each judgement of a plain frame holds behind one or two tags (a switch port), and in
// a PPPoE session frame untagged or behind one tag (a router's line to the provider), the IPv4 ones
// quickly as a plain frame's.
TEST(FileCaptureFilterTest, MirroredFramesAreJudgedAsTheirPlainDatagrams) {
  const FilterForFile filter(kDltEthernet);
  const struct {
    bool pppoe;
    std::vector<VlanTag> tags;
  } shapes[] = {{false, {{0x8100, 10}}},
                {false, {{0x8100, 0x4000 | 10}}},  // priority bits
                {false, {{0x88a8, 20}, {0x8100, 10}}},
                {false, {{0x9100, 20}}},
                {false, {{0x9100, 20}, {0x8100, 10}}},
                {false, {{0x8100, 20}, {0x8100, 10}}},
                {true, {}},
                {true, {{0x8100, 10}}},
                {true, {{0x88a8, 20}}},
                {true, {{0x9100, 0x4000 | 20}}}};
  for (const auto& shape : shapes) {
    for (const Case& c : Cases()) {
      SCOPED_TRACE(testing::Message() << (shape.pppoe ? "PPPoE, " : "") << shape.tags.size() << " tags: " << c.what);
      std::vector<uint8_t> frame = WithLinkHeader(kDltEthernet, c.ipPacket);
      if (shape.pppoe) frame = InPppoeSession(frame);
      frame = WithVlanTags(frame, shape.tags);
      const pcap_pkthdr header = HeaderFor(frame.size(), 1'700'000'000, 0);
      EXPECT_EQ(filter->CompiledFilterPasses(&header, frame.data()), c.passes);
      EXPECT_EQ(filter->Passes(&header, frame.data()), c.passes);
      EXPECT_EQ(filter->QuickVerdict(&header, frame.data()),
                !c.judgedQuickly ? FilterVerdict::kAskCompiledFilter
                : c.passes       ? FilterVerdict::kPass
                                 : FilterVerdict::kDrop);
    }
  }
}

// Every other frame is the compiled filter's to judge, and it drops them: the monitor looks no further
// than two tags, and for PPPoE no further than one.
TEST(FileCaptureFilterTest, OtherLinkProtocolsAreLeftToTheCompiledFilter) {
  const FilterForFile filter(kDltEthernet);
  const std::vector<uint8_t> plain = WithLinkHeader(kDltEthernet, RawUdp("198.18.7.1", 40000, "198.19.0.2", 30001));
  const std::vector<uint8_t> tagged = WithVlanTags(plain, {{0x8100, 10}});
  const std::vector<uint8_t> doubleTagged = WithVlanTags(plain, {{0x88a8, 20}, {0x8100, 10}});
  struct Frame {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  for (const Frame& f : {Frame{"ARP type", Changed(Changed(plain, 12, 0x08), 13, 0x06)},
                         Frame{"cut in the link header", Cut(plain, 13)},
                         Frame{"ARP behind a tag", Changed(Changed(tagged, 16, 0x08), 17, 0x06)},
                         Frame{"ARP behind two tags", Changed(Changed(doubleTagged, 20, 0x08), 21, 0x06)},
                         Frame{"three tags", WithVlanTags(plain, {{0x88a8, 30}, {0x88a8, 20}, {0x8100, 10}})},
                         Frame{"cut inside the tag", Cut(tagged, 15)},
                         Frame{"cut inside the second tag", Cut(doubleTagged, 19)},
                         Frame{"cut before the type behind the tags", Cut(doubleTagged, 21)},
                         Frame{"PPPoE behind two tags", WithVlanTags(InPppoeSession(plain), {{0x88a8, 20}, {0x8100, 10}})},
                         Frame{"PPPoE discovery", Changed(InPppoeSession(plain), 13, 0x63)},
                         Frame{"PPP link control in PPPoE", Changed(Changed(InPppoeSession(plain), 20, 0xc0), 21, 0x21)},
                         Frame{"PPPoE cut in its header", Cut(InPppoeSession(plain), 19)}}) {
    SCOPED_TRACE(f.what);
    const pcap_pkthdr header = HeaderFor(f.bytes.size(), 1'700'000'000, 0);
    EXPECT_EQ(filter->QuickVerdict(&header, f.bytes.data()), FilterVerdict::kAskCompiledFilter);
    EXPECT_FALSE(filter->Passes(&header, f.bytes.data()));
  }
}

// Libpcap's `vlan` keyword exists for Ethernet only; the cooked links of Linux keep the untagged test.
TEST(FileCaptureFilterTest, TaggedDatagramsOfOtherLinksAreDropped) {
  const FilterForFile filter(kDltLinuxSll);
  std::vector<uint8_t> frame = WithLinkHeader(kDltLinuxSll, RawUdp("198.18.7.1", 40000, "198.19.0.2", 30001));
  // As libpcap puts a tag back into a cooked frame: the protocol field says 0x8100, the control field
  // and the IPv4 type follow.
  const uint8_t tag[] = {0x81, 0x00, 0x00, 0x0a};
  frame.insert(frame.begin() + 14, tag, tag + 4);
  const pcap_pkthdr header = HeaderFor(frame.size(), 1'700'000'000, 0);
  EXPECT_EQ(filter->QuickVerdict(&header, frame.data()), FilterVerdict::kAskCompiledFilter);
  EXPECT_FALSE(filter->Passes(&header, frame.data()));
}

TEST(FileCaptureFilterTest, FilterTextIsTheLiveCapturesOwn) {
  const std::string untagged =
      "udp and not port 137 and not port 5355 and not port 53 and not port 5353 and not port 1234 and "
      "not port 5735 and not port 12345 and not port 12346  and not host 198.51.100.250  and not host "
      "198.51.100.251 ";
  char text[kCaptureFilterSize];
  for (const int linkType : {kDltRaw, kDltLinuxSll, kDltLinuxSll2, kDltNull}) {
    BuildCaptureFilter(linkType, text, sizeof text);
    EXPECT_EQ(text, untagged) << linkType;
  }
  BuildCaptureFilter(kDltEthernet, text, sizeof text);
  // The PPPoE tests that follow are written with the frame's offsets; MirroredFramesAreJudgedAsTheirPlainDatagrams
  // holds them to the keywords' meaning.
  const std::string ethernet = text;
  EXPECT_EQ(ethernet.rfind("(" + untagged + ") or (vlan and ((" + untagged + ") or (vlan and (" + untagged +
                               ")))) or (ether[12:2] = 0x8864 and ",
                           0),
            0u)
      << ethernet;
  EXPECT_FALSE(BuildCaptureFilter(kDltEthernet, text, ethernet.size())) << "a text that does not fit is said";
}

}  // namespace
}  // namespace vantor::test
