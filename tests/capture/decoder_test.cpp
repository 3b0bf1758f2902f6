// The decoder on crafted frames: link types and the frames mirrors and routers deliver, IPv4 options, IPv6
// extension headers, truncation, routing.
#include <gtest/gtest.h>
#include "platform/network_headers.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "net/address_text.h"
#include "support/capture_file.h"
#include "support/frames.h"

namespace vantor {
namespace {

using test::BuildUdpFrame;
using test::FrameSpec;
using test::HeaderFor;
using test::InPppoeSession;
using test::InTzsp;
using test::TzspWrapping;
using test::VlanTag;
using test::WithLinkHeader;
using test::WithVlanTags;

constexpr uint16_t kTagQ = 0x8100;       // 802.1Q
constexpr uint16_t kTagAd = 0x88a8;      // 802.1ad service tag
constexpr uint16_t kTagOldAd = 0x9100;   // service tag of older switches

struct Decoded {
  DecodeResult result;
  Datagram datagram;
};

Decoded Decode(int linkType, const std::vector<uint8_t>& frame, size_t captured) {
  // An exact-size copy, so that a read past the captured bytes is caught by the address sanitizer.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[captured == 0 ? 1 : captured]);
  std::memcpy(exact.get(), frame.data(), captured);
  pcap_pkthdr header = HeaderFor(captured, 0, 0);
  Decoded decoded{};
  decoded.result = DecodeFrame(linkType, &header, exact.get(), &decoded.datagram);
  if (decoded.result == DecodeResult::kOk) decoded.datagram.payload = nullptr;  // points into the copy
  return decoded;
}

Decoded Decode(int linkType, const std::vector<uint8_t>& frame) { return Decode(linkType, frame, frame.size()); }

FrameSpec Spec(const std::string& src, const std::string& dst, int linkType = kLinkEthernet) {
  FrameSpec spec;
  spec.linkType = linkType;
  spec.src = src;
  spec.dst = dst;
  spec.srcPort = 3658;
  spec.dstPort = 5521;
  spec.payload = {0xF1, 0x88, 0, 1, 2, 3, 4, 5, 6, 7};
  return spec;
}

TEST(DecodeFrame, ReadsAddressesPortsLengthAndPayloadForEachLinkType) {
  for (int link : {kLinkEthernet, kLinkRawIp}) {
    FrameSpec spec = Spec("10.0.0.5", "198.19.0.2", link);
    std::vector<uint8_t> frame = BuildUdpFrame(spec);
    pcap_pkthdr header = HeaderFor(frame.size(), 0, 0);
    Datagram d{};
    ASSERT_EQ(DecodeFrame(link, &header, frame.data(), &d), DecodeResult::kOk) << link;
    EXPECT_STREQ(d.src.Text().c_str(), "10.0.0.5");
    EXPECT_STREQ(d.dst.Text().c_str(), "198.19.0.2");
    EXPECT_EQ(d.srcPort, 3658);
    EXPECT_EQ(d.dstPort, 5521);
    EXPECT_EQ(d.udpLength, 18);
    EXPECT_EQ(d.payloadLength, 10);
    EXPECT_EQ(d.payload, frame.data() + (link == kLinkEthernet ? 14 : 0) + 20 + 8);
  }
}

TEST(DecodeFrame, SkipsIPv4Options) {
  FrameSpec spec = Spec("198.18.7.1", "198.19.0.2");
  spec.ipv4OptionWords = 3;
  std::vector<uint8_t> frame = BuildUdpFrame(spec);
  pcap_pkthdr header = HeaderFor(frame.size(), 0, 0);
  Datagram d{};
  ASSERT_EQ(DecodeFrame(kLinkEthernet, &header, frame.data(), &d), DecodeResult::kOk);
  EXPECT_EQ(d.srcPort, 3658);
  EXPECT_EQ(d.dstPort, 5521);
  EXPECT_EQ(d.payload, frame.data() + 14 + 32 + 8);
  EXPECT_EQ(d.payload[0], 0xF1);
}

// Frames from a mirrored switch port: the IP header moves back four bytes per tag.
TEST(DecodeFrame, FindsTheDatagramBehindOneOrTwoVlanTags) {
  struct Case {
    const char* what;
    std::vector<VlanTag> tags;
    const char* src;
    const char* dst;
  };
  const Case cases[] = {
      {"untagged", {}, "198.18.7.1", "198.19.0.2"},
      {"802.1Q, VLAN 10", {{kTagQ, 10}}, "198.18.7.1", "198.19.0.2"},
      // Priority 2: the byte after the tag protocol reads like an IPv4 version and header length.
      {"802.1Q with priority bits", {{kTagQ, 0x4000 | 10}}, "198.18.7.1", "198.19.0.2"},
      {"0x9100 alone", {{kTagOldAd, 20}}, "198.18.7.1", "198.19.0.2"},
      {"802.1ad around 802.1Q", {{kTagAd, 20}, {kTagQ, 10}}, "198.18.7.1", "198.19.0.2"},
      {"0x9100 around 802.1Q", {{kTagOldAd, 20}, {kTagQ, 10}}, "198.18.7.1", "198.19.0.2"},
      {"802.1Q, IPv6", {{kTagQ, 10}}, "2001:db8::1", "2001:db8::2"},
      {"802.1ad around 802.1Q, IPv6", {{kTagAd, 20}, {kTagQ, 10}}, "2001:db8::1", "2001:db8::2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> frame = WithVlanTags(BuildUdpFrame(Spec(c.src, c.dst)), c.tags);
    const size_t ip = 14 + 4 * c.tags.size();
    const size_t ipHeader = std::string(c.src).find(':') == std::string::npos ? 20 : 40;
    pcap_pkthdr header = HeaderFor(frame.size(), 0, 0);
    Datagram d{};
    ASSERT_EQ(DecodeFrame(kLinkEthernet, &header, frame.data(), &d), DecodeResult::kOk);
    EXPECT_STREQ(d.src.Text().c_str(), c.src);
    EXPECT_STREQ(d.dst.Text().c_str(), c.dst);
    EXPECT_EQ(d.srcPort, 3658);
    EXPECT_EQ(d.dstPort, 5521);
    EXPECT_EQ(d.payloadLength, 10);
    EXPECT_EQ(d.payload, frame.data() + ip + ipHeader + 8);
  }
}

// A third tag is dropped, as the capture filter drops it; so is whatever is not IP behind the tags.
TEST(DecodeFrame, DropsThreeTagsAndTaggedFramesThatAreNotIp) {
  const std::vector<uint8_t> datagram = BuildUdpFrame(Spec("198.18.7.1", "198.19.0.2"));
  const auto withType = [](std::vector<uint8_t> frame, size_t at, uint16_t type) {
    frame[at] = static_cast<uint8_t>(type >> 8);
    frame[at + 1] = static_cast<uint8_t>(type);
    return frame;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> frame;
  } cases[] = {
      {"three tags", WithVlanTags(datagram, {{kTagAd, 30}, {kTagAd, 20}, {kTagQ, 10}})},
      {"three 802.1Q tags", WithVlanTags(datagram, {{kTagQ, 30}, {kTagQ, 20}, {kTagQ, 10}})},
      // An IPv4 datagram's bytes under another type: the type decides, not the bytes.
      {"tagged ARP type", withType(WithVlanTags(datagram, {{kTagQ, 10}}), 16, 0x0806)},
      {"double-tagged LLDP type", withType(WithVlanTags(datagram, {{kTagAd, 20}, {kTagQ, 10}}), 20, 0x88cc)},
      {"untagged MPLS type", withType(datagram, 12, 0x8847)},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(kLinkEthernet, c.frame).result, DecodeResult::kNotIp) << c.what;
}

// The game's datagram, IPv4 or IPv6 by the source text, as a raw IP packet.
std::vector<uint8_t> RawPacket(const std::string& src, const std::string& dst) {
  return BuildUdpFrame(Spec(src, dst, kLinkRawIp));
}

std::vector<uint8_t> WithBytes(std::vector<uint8_t> frame, size_t at, std::vector<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), frame.begin() + static_cast<std::ptrdiff_t>(at));
  return frame;
}

// A TZSP datagram from a router (198.19.0.9) to the monitor's machine, carrying the frame.
std::vector<uint8_t> Mirrored(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& fields = {}) {
  FrameSpec outer = Spec("198.19.0.9", "198.18.7.20");
  outer.srcPort = 39001;
  return InTzsp(frame, outer, fields);
}

// Every frame format a capture hands over, as adapters, mirrored switch ports and routers deliver it: each
// gives the datagram inside it, the same as the plain Ethernet frame gives.
TEST(DecodeFrame, FindsTheDatagramInEveryFrameFormat) {
  const std::vector<uint8_t> v4 = BuildUdpFrame(Spec("198.18.7.1", "198.19.0.2"));
  const std::vector<uint8_t> v6 = BuildUdpFrame(Spec("2001:db8::1", "2001:db8::2"));
  const std::vector<uint8_t> raw4 = RawPacket("198.18.7.1", "198.19.0.2");
  const std::vector<uint8_t> raw6 = RawPacket("2001:db8::1", "2001:db8::2");
  // RSSI (tag 10, one byte), padding, the time stamp (tag 13, four bytes): the fields a sniffer may add.
  const std::vector<uint8_t> fields = {10, 1, 0xc4, 0, 13, 4, 1, 2, 3, 4};
  struct Case {
    const char* what;
    int linkType;
    std::vector<uint8_t> frame;
    bool ipv6;
    size_t payloadAt;  // where the payload starts in the frame
  };
  const size_t tzsp = 14 + 20 + 8 + 5;  // outer headers and the wrapping without fields
  const std::vector<uint8_t> mirrored = Mirrored(v4);
  const Case cases[] = {
      {"Ethernet, IPv4", kLinkEthernet, v4, false, 14 + 20 + 8},
      {"Ethernet, IPv6", kLinkEthernet, v6, true, 14 + 40 + 8},
      {"PPPoE session, IPv4", kLinkEthernet, InPppoeSession(v4), false, 14 + 8 + 20 + 8},
      {"PPPoE session, IPv6", kLinkEthernet, InPppoeSession(v6), true, 14 + 8 + 40 + 8},
      {"PPPoE session behind 802.1Q", kLinkEthernet, WithVlanTags(InPppoeSession(v4), {{kTagQ, 7}}), false,
       18 + 8 + 20 + 8},
      // A live capture on Linux whose kernel took the outer tag out puts it back for the monitor.
      {"PPPoE session behind 802.1ad and 802.1Q", kLinkEthernet,
       WithVlanTags(InPppoeSession(v6), {{kTagAd, 20}, {kTagQ, 7}}), true, 22 + 8 + 40 + 8},
      {"Linux cooked v1, IPv4", kLinkLinuxSll, WithLinkHeader(kLinkLinuxSll, raw4), false, 16 + 20 + 8},
      {"Linux cooked v1, IPv6", kLinkLinuxSll, WithLinkHeader(kLinkLinuxSll, raw6), true, 16 + 40 + 8},
      {"Linux cooked v2, IPv4", kLinkLinuxSll2, WithLinkHeader(kLinkLinuxSll2, raw4), false, 20 + 20 + 8},
      {"Linux cooked v2, IPv6", kLinkLinuxSll2, WithLinkHeader(kLinkLinuxSll2, raw6), true, 20 + 40 + 8},
      {"DLT_RAW, IPv4", kLinkRawIp, raw4, false, 20 + 8},
      {"DLT_RAW, IPv6", kLinkRawIp, raw6, true, 40 + 8},
      {"LINKTYPE_RAW", kLinkRawIpFile, raw4, false, 20 + 8},
      {"OpenBSD's DLT_RAW", kLinkRawIpOpenBsd, raw6, true, 40 + 8},
      {"LINKTYPE_IPV4", kLinkIPv4, raw4, false, 20 + 8},
      {"LINKTYPE_IPV6", kLinkIPv6, raw6, true, 40 + 8},
      {"BSD loopback", kLinkNull, WithLinkHeader(kLinkNull, raw4), false, 4 + 20 + 8},
      {"TZSP, IPv4 inside", kLinkEthernet, Mirrored(v4), false, tzsp + 14 + 20 + 8},
      {"TZSP, IPv6 inside", kLinkEthernet, Mirrored(v6), true, tzsp + 14 + 40 + 8},
      {"TZSP with tagged fields and padding", kLinkEthernet, Mirrored(v4, fields), false,
       tzsp + fields.size() + 14 + 20 + 8},
      {"TZSP, a tagged PPPoE frame inside", kLinkEthernet, Mirrored(WithVlanTags(InPppoeSession(v4), {{kTagQ, 7}})),
       false, tzsp + 18 + 8 + 20 + 8},
      {"TZSP in a tagged frame", kLinkEthernet, WithVlanTags(Mirrored(v4), {{kTagQ, 30}}), false, 4 + tzsp + 42},
      {"TZSP on a Linux cooked capture", kLinkLinuxSll,
       WithLinkHeader(kLinkLinuxSll, std::vector<uint8_t>(mirrored.begin() + 14, mirrored.end())), false,
       16 + 20 + 8 + 5 + 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pcap_pkthdr header = HeaderFor(c.frame.size(), 1'700'000'000, 250'000);
    Datagram d{};
    ASSERT_EQ(DecodeFrame(c.linkType, &header, c.frame.data(), &d), DecodeResult::kOk);
    EXPECT_STREQ(d.src.Text().c_str(), c.ipv6 ? "2001:db8::1" : "198.18.7.1");
    EXPECT_STREQ(d.dst.Text().c_str(), c.ipv6 ? "2001:db8::2" : "198.19.0.2");
    EXPECT_EQ(d.srcPort, 3658);
    EXPECT_EQ(d.dstPort, 5521);
    EXPECT_EQ(d.udpLength, 18);
    EXPECT_EQ(d.payloadLength, 10);
    EXPECT_EQ(d.payload, c.frame.data() + c.payloadAt);
    EXPECT_EQ(d.captured.tv_sec, 1'700'000'000);
    EXPECT_EQ(d.captured.tv_usec, 250'000);
  }
}

// What these formats carry besides the game's datagrams is dropped, and a TZSP datagram is never taken for
// a datagram of its own, whatever is in it.
TEST(DecodeFrame, DropsWhatMirrorsAndRoutersCarryBesidesDatagrams) {
  const std::vector<uint8_t> v4 = BuildUdpFrame(Spec("198.18.7.1", "198.19.0.2"));
  const std::vector<uint8_t> raw4 = RawPacket("198.18.7.1", "198.19.0.2");
  const std::vector<uint8_t> raw6 = RawPacket("2001:db8::1", "2001:db8::2");
  const std::vector<uint8_t> pppoe = InPppoeSession(v4);
  const std::vector<uint8_t> wrapping = TzspWrapping(v4);
  const std::vector<uint8_t> cooked = WithLinkHeader(kLinkLinuxSll, raw4);
  FrameSpec dns = Spec("198.18.7.1", "198.19.0.2");
  dns.dstPort = 53;
  FrameSpec excludedHost = Spec("198.18.7.1", "198.51.100.251");
  const auto mirroredBytes = [](std::vector<uint8_t> payload) {
    FrameSpec outer = Spec("198.19.0.9", "198.18.7.20");
    outer.dstPort = 37008;
    outer.payload = std::move(payload);
    return BuildUdpFrame(outer);
  };
  const struct {
    const char* what;
    int linkType;
    std::vector<uint8_t> frame;
    DecodeResult result;
  } cases[] = {
      {"PPPoE discovery", kLinkEthernet, WithBytes(pppoe, 12, {0x88, 0x63}), DecodeResult::kNotIp},
      {"PPP's link control inside PPPoE", kLinkEthernet, WithBytes(pppoe, 20, {0xc0, 0x21}), DecodeResult::kNotIp},
      {"PPPoE cut before the PPP protocol", kLinkEthernet, std::vector<uint8_t>(pppoe.begin(), pppoe.begin() + 21),
       DecodeResult::kTooShort},
      {"PPPoE behind three tags", kLinkEthernet, WithVlanTags(pppoe, {{kTagAd, 3}, {kTagQ, 2}, {kTagQ, 1}}),
       DecodeResult::kNotIp},
      {"Linux cooked v1, ARP", kLinkLinuxSll, WithBytes(WithLinkHeader(kLinkLinuxSll, raw4), 14, {0x08, 0x06}),
       DecodeResult::kNotIp},
      {"Linux cooked v2, PPPoE", kLinkLinuxSll2, WithBytes(WithLinkHeader(kLinkLinuxSll2, raw4), 0, {0x88, 0x64}),
       DecodeResult::kNotIp},
      {"Linux cooked v1 cut in the protocol", kLinkLinuxSll,
       std::vector<uint8_t>(cooked.begin(), cooked.begin() + 15), DecodeResult::kTooShort},
      {"IPv6 on LINKTYPE_IPV4", kLinkIPv4, raw6, DecodeResult::kNotIp},
      {"IPv4 on LINKTYPE_IPV6", kLinkIPv6, raw4, DecodeResult::kNotIp},
      {"LINKTYPE_IPV4 cut in the header", kLinkIPv4, {0x45}, DecodeResult::kTooShort},
      {"TZSP version 2", kLinkEthernet, mirroredBytes(WithBytes(wrapping, 0, {2})), DecodeResult::kNotIp},
      {"TZSP keep-alive", kLinkEthernet, mirroredBytes({1, 4, 0, 1}), DecodeResult::kNotIp},
      {"TZSP of an 802.11 frame", kLinkEthernet, mirroredBytes(WithBytes(wrapping, 2, {0, 18})), DecodeResult::kNotIp},
      {"TZSP without its END field", kLinkEthernet, mirroredBytes({1, 0, 0, 1, 0, 0, 10, 1, 7}),
       DecodeResult::kTooShort},
      {"TZSP field longer than the datagram", kLinkEthernet, mirroredBytes({1, 0, 0, 1, 10, 200, 1, 1}),
       DecodeResult::kTooShort},
      {"TZSP of a cut frame", kLinkEthernet, mirroredBytes(TzspWrapping(std::vector<uint8_t>(v4.begin(), v4.begin() + 30))),
       DecodeResult::kTooShort},
      {"TZSP of nothing", kLinkEthernet, mirroredBytes({}), DecodeResult::kTooShort},
      {"TZSP of a TCP segment", kLinkEthernet, Mirrored(WithBytes(v4, 14 + 9, {6})), DecodeResult::kNotUdp},
      {"TZSP inside TZSP", kLinkEthernet, Mirrored(Mirrored(v4)), DecodeResult::kNotIp},
      // The capture filter never saw these datagrams: they are judged as it judges what it sees.
      {"TZSP of a datagram to port 53", kLinkEthernet, Mirrored(BuildUdpFrame(dns)), DecodeResult::kFilteredOut},
      {"TZSP of a datagram to an excluded host", kLinkEthernet, Mirrored(BuildUdpFrame(excludedHost)),
       DecodeResult::kFilteredOut},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.linkType, c.frame).result, c.result) << c.what;
}

// A total length below the header's own length: the header contradicts itself (it used to be decoded).
TEST(DecodeFrame, DropsIPv4HeadersWhoseTotalLengthIsBelowTheirHeaderLength) {
  FrameSpec options = Spec("198.18.7.1", "198.19.0.2");
  options.ipv4OptionWords = 2;
  const struct {
    const char* what;
    int linkType;
    std::vector<uint8_t> frame;
    size_t ip;
    uint16_t totalLength;
    DecodeResult result;
  } cases[] = {
      {"Ethernet, total length 19", kLinkEthernet, BuildUdpFrame(Spec("198.18.7.1", "198.19.0.2")), 14, 19,
       DecodeResult::kMalformed},
      {"Ethernet, total length 0", kLinkEthernet, BuildUdpFrame(Spec("198.18.7.1", "198.19.0.2")), 14, 0,
       DecodeResult::kMalformed},
      {"Ethernet, total length 20", kLinkEthernet, BuildUdpFrame(Spec("198.18.7.1", "198.19.0.2")), 14, 20,
       DecodeResult::kOk},
      {"options, total length 27", kLinkEthernet, BuildUdpFrame(options), 14, 27, DecodeResult::kMalformed},
      {"options, total length 28", kLinkEthernet, BuildUdpFrame(options), 14, 28, DecodeResult::kOk},
      {"raw IP, total length 4", kLinkRawIp, RawPacket("198.18.7.1", "198.19.0.2"), 0, 4, DecodeResult::kMalformed},
      {"PPPoE, total length 12", kLinkEthernet, InPppoeSession(BuildUdpFrame(Spec("198.18.7.1", "198.19.0.2"))),
       22, 12, DecodeResult::kMalformed},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> frame =
        WithBytes(c.frame, c.ip + 2, {static_cast<uint8_t>(c.totalLength >> 8), static_cast<uint8_t>(c.totalLength)});
    EXPECT_EQ(Decode(c.linkType, frame).result, c.result) << c.what;
  }
}

TEST(DecodeFrame, WalksIPv6ExtensionHeadersToUdp) {
  const std::vector<std::vector<uint8_t>> chains = {{}, {0}, {0, 60, 43}, {44}, {60, 44}};
  for (const auto& chain : chains) {
    FrameSpec spec = Spec("2001:db8::1", "2001:db8::2");
    spec.ipv6Extensions = chain;
    std::vector<uint8_t> frame = BuildUdpFrame(spec);
    pcap_pkthdr header = HeaderFor(frame.size(), 0, 0);
    Datagram d{};
    ASSERT_EQ(DecodeFrame(kLinkEthernet, &header, frame.data(), &d), DecodeResult::kOk) << chain.size();
    EXPECT_STREQ(d.src.Text().c_str(), "2001:db8::1");
    EXPECT_STREQ(d.dst.Text().c_str(), "2001:db8::2");
    EXPECT_EQ(d.dstPort, 5521);
    EXPECT_EQ(d.payload, frame.data() + 14 + 40 + 8 * chain.size() + 8);
  }
}

TEST(DecodeFrame, WritesIPv4AddressesInDottedDecimalWithoutLeadingZeros) {
  const char* const addresses[] = {"0.0.0.0", "255.255.255.255", "10.100.9.99", "1.20.200.0", "198.18.7.1",
                                   "99.9.109.190"};
  for (const char* address : addresses) {
    std::vector<uint8_t> frame = BuildUdpFrame(Spec("198.19.0.2", address));
    pcap_pkthdr header = HeaderFor(frame.size(), 0, 0);
    Datagram d{};
    ASSERT_EQ(DecodeFrame(kLinkEthernet, &header, frame.data(), &d), DecodeResult::kOk) << address;
    EXPECT_STREQ(d.dst.Text().c_str(), address);
    EXPECT_STREQ(d.src.Text().c_str(), "198.19.0.2");
  }
}

void ExpectDecodedAsSocketAddressText(const sockaddr_in6& socketAddress) {
  const std::string expected = SocketAddressText(reinterpret_cast<const sockaddr*>(&socketAddress));
  FrameSpec spec = Spec("2001:db8::1", "2001:db8::2");
  std::vector<uint8_t> frame = BuildUdpFrame(spec);
  // Source address bytes of the IPv6 header behind the Ethernet header.
  std::memcpy(frame.data() + 14 + 8, socketAddress.sin6_addr.s6_addr, 16);
  pcap_pkthdr header = HeaderFor(frame.size(), 0, 0);
  Datagram d{};
  ASSERT_EQ(DecodeFrame(kLinkEthernet, &header, frame.data(), &d), DecodeResult::kOk) << expected;
  EXPECT_EQ(expected, d.src.Text().c_str());
}

// The local address list holds SocketAddressText texts, so the decoder's IPv6 texts must be the very same.
TEST(DecodeFrame, WritesIPv6AddressesAsTheLocalAddressListDoes) {
  const char* const addresses[] = {"2001:db8::1",      "::",          "::1",          "fe80::1",
                                   "::ffff:198.18.7.1", "::198.18.7.1", "2001:db8:0:0:1:0:0:1",
                                   "2001:db8:85a3::8a2e:370:7334", "1:2:3:4:5:6:7:8", "1:0:3:4:5:6:7:0",
                                   "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "64:ff9b::c612:701",
                                   "::7:8", "::1:0:0:0", "::ffff:0:102:304", "1::", "::2", "1:0:0:1:0:0:0:1",
                                   "::ffff:1:2:3:4", "0:0:0:0:0:ffff:ffff:ffff", "abcd:ef01:2345:6789:a:b0:c00:d000"};
  for (const char* address : addresses) {
    sockaddr_in6 socketAddress{};
    socketAddress.sin6_family = AF_INET6;
    ASSERT_EQ(ParseAddressText(kFamilyIPv6, address, reinterpret_cast<unsigned char*>(&socketAddress.sin6_addr)), 1)
        << address;
    ExpectDecodedAsSocketAddressText(socketAddress);
  }
  // Addresses of every shape of zero runs: each group is zero, small or large at random.
  std::mt19937 random(5521);
  for (int n = 0; n < 2000; ++n) {
    sockaddr_in6 socketAddress{};
    socketAddress.sin6_family = AF_INET6;
    for (int i = 0; i < 16; i += 2) {
      const unsigned kind = random() % 4;
      const unsigned group = kind < 2 ? 0 : kind == 2 ? random() % 16 : random() % 65536;
      socketAddress.sin6_addr.s6_addr[i] = static_cast<uint8_t>(group >> 8);
      socketAddress.sin6_addr.s6_addr[i + 1] = static_cast<uint8_t>(group);
    }
    if (n % 10 == 0) socketAddress.sin6_addr.s6_addr[10] = socketAddress.sin6_addr.s6_addr[11] = 0xff;
    ExpectDecodedAsSocketAddressText(socketAddress);
  }
}

TEST(DecodeFrame, DropsFramesWithoutAUdpHeaderWhereOneWouldBeRead) {
  {  // a later IPv4 fragment: its first bytes are payload, not a UDP header
    std::vector<uint8_t> frame = BuildUdpFrame(Spec("198.18.7.1", "198.19.0.2"));
    frame[14 + 7] = 0x10;
    EXPECT_EQ(Decode(kLinkEthernet, frame).result, DecodeResult::kLaterFragment);
  }
  {  // IPv4 carrying TCP
    std::vector<uint8_t> frame = BuildUdpFrame(Spec("198.18.7.1", "198.19.0.2"));
    frame[14 + 9] = 6;
    EXPECT_EQ(Decode(kLinkEthernet, frame).result, DecodeResult::kNotUdp);
  }
  {  // a later IPv6 fragment
    FrameSpec spec = Spec("2001:db8::1", "2001:db8::2");
    spec.ipv6Extensions = {44};
    std::vector<uint8_t> frame = BuildUdpFrame(spec);
    frame[14 + 40 + 3] = 0x08;  // fragment offset 1
    EXPECT_EQ(Decode(kLinkEthernet, frame).result, DecodeResult::kLaterFragment);
  }
  {  // IPv6 carrying TCP
    std::vector<uint8_t> frame = BuildUdpFrame(Spec("2001:db8::1", "2001:db8::2"));
    frame[14 + 6] = 6;
    EXPECT_EQ(Decode(kLinkEthernet, frame).result, DecodeResult::kNotUdp);
  }
  {  // neither IPv4 nor IPv6
    std::vector<uint8_t> frame = BuildUdpFrame(Spec("198.18.7.1", "198.19.0.2"));
    frame[14] = 0x55;
    EXPECT_EQ(Decode(kLinkEthernet, frame).result, DecodeResult::kNotIp);
  }
  {  // an IPv4 header length below the minimum
    std::vector<uint8_t> frame = BuildUdpFrame(Spec("198.18.7.1", "198.19.0.2"));
    frame[14] = 0x44;
    EXPECT_EQ(Decode(kLinkEthernet, frame).result, DecodeResult::kTooShort);
  }
  EXPECT_EQ(Decode(9999, BuildUdpFrame(Spec("198.18.7.1", "198.19.0.2"))).result, DecodeResult::kNotIp);
}

TEST(DecodeFrame, EveryTruncationIsDroppedInsideHeadersAndBoundedInsideThePayload) {
  struct Shape {
    const char* name;
    FrameSpec spec;
    size_t headers;  // bytes up to the end of the UDP header
    std::vector<VlanTag> tags;
    std::vector<uint8_t> (*wrap)(const std::vector<uint8_t>&) = nullptr;  // before the tags go in
    int linkType = 0;                                                     // 0: the FrameSpec's
  };
  FrameSpec v4 = Spec("198.18.7.1", "198.19.0.2");
  v4.ipv4OptionWords = 1;
  FrameSpec v6 = Spec("2001:db8::1", "2001:db8::2");
  v6.ipv6Extensions = {0, 44};
  FrameSpec raw = Spec("198.18.7.1", "198.19.0.2", kLinkRawIp);
  FrameSpec plain = Spec("198.18.7.1", "198.19.0.2");
  const auto pppoe = [](const std::vector<uint8_t>& frame) { return InPppoeSession(frame); };
  const auto mirrored = [](const std::vector<uint8_t>& frame) { return Mirrored(frame); };
  const auto cooked = [](const std::vector<uint8_t>& frame) { return WithLinkHeader(kLinkLinuxSll2, frame); };
  const std::vector<Shape> shapes = {{"ipv4 options", v4, 14 + 24 + 8, {}},
                                     {"ipv6 extensions", v6, 14 + 40 + 16 + 8, {}},
                                     {"raw ip", raw, 20 + 8, {}},
                                     {"untagged ipv4", plain, 14 + 20 + 8, {}},
                                     {"one vlan tag", v4, 18 + 24 + 8, {{kTagQ, 10}}},
                                     {"two vlan tags, ipv6", v6, 22 + 40 + 16 + 8, {{kTagAd, 20}, {kTagQ, 10}}},
                                     {"pppoe, tagged", v4, 18 + 8 + 24 + 8, {{kTagQ, 10}}, pppoe},
                                     {"tzsp", plain, 14 + 20 + 8 + 5 + 14 + 20 + 8, {}, mirrored},
                                     {"linux cooked v2", raw, 20 + 20 + 8, {}, cooked, kLinkLinuxSll2}};
  for (const Shape& shape : shapes) {
    std::vector<uint8_t> frame = BuildUdpFrame(shape.spec);
    if (shape.wrap) frame = shape.wrap(frame);
    frame = WithVlanTags(std::move(frame), shape.tags);
    const int linkType = shape.linkType != 0 ? shape.linkType : shape.spec.linkType;
    for (size_t captured = 0; captured <= frame.size(); ++captured) {
      Decoded d = Decode(linkType, frame, captured);
      if (captured < shape.headers) {
        EXPECT_EQ(d.result, DecodeResult::kTooShort) << shape.name << " cut at " << captured;
      } else {
        ASSERT_EQ(d.result, DecodeResult::kOk) << shape.name << " cut at " << captured;
        EXPECT_EQ(d.datagram.payloadLength, static_cast<int32_t>(captured - shape.headers)) << shape.name;
      }
    }
  }
}

TEST(DecodeFrame, PayloadLengthNeverExceedsTheUdpLengthField) {
  const struct {
    int udpLength;
    int32_t payload;
  } cases[] = {{12, 4}, {8, 0}, {3, 0}, {0, 0}, {400, 10}};
  for (const auto& c : cases) {
    FrameSpec spec = Spec("198.18.7.1", "198.19.0.2");
    spec.udpLengthOverride = c.udpLength;
    Decoded d = Decode(kLinkEthernet, BuildUdpFrame(spec));
    ASSERT_EQ(d.result, DecodeResult::kOk);
    EXPECT_EQ(d.datagram.udpLength, c.udpLength);
    EXPECT_EQ(d.datagram.payloadLength, c.payload) << c.udpLength;
  }
}

TEST(DecodeFrame, HandsOnTheCaptureTimeAndTheLengthsWithTheDatagram) {
  FrameSpec spec = Spec("198.18.7.1", "198.19.0.2");
  spec.dstPort = 3659;
  spec.payload.assign(30, 0);
  const std::vector<uint8_t> frame = BuildUdpFrame(spec);
  pcap_pkthdr header{};
  header.ts = timeval{1'700'000'100, 654'321};
  header.caplen = header.len = static_cast<bpf_u_int32>(frame.size());
  Datagram d{};
  ASSERT_EQ(DecodeFrame(kLinkEthernet, &header, frame.data(), &d), DecodeResult::kOk);
  EXPECT_EQ(d.captured.tv_sec, 1'700'000'100);
  EXPECT_EQ(d.captured.tv_usec, 654'321);
  EXPECT_EQ(d.udpLength, 38);
  EXPECT_EQ(d.payloadLength, 30);
  EXPECT_EQ(d.Payload().size, 30u);
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

TEST(LinkHeaderLengthTest, EveryLinkTypeOfLiveAdaptersAndCaptureFiles) {
  const struct {
    int linkType;
    int length;
  } cases[] = {{kLinkEthernet, 14}, {kLinkRawIp, 0},     {kLinkRawIpFile, 0},  {kLinkRawIpOpenBsd, 0},
               {kLinkIPv4, 0},      {kLinkIPv6, 0},      {kLinkNull, 4},       {kLinkLinuxSll, 16},
               {kLinkLinuxSll2, 20}, {105, -1},          {127, -1},            {9, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(LinkHeaderLength(c.linkType), c.length) << c.linkType;
    EXPECT_EQ(DecodesLinkType(c.linkType), c.length >= 0) << c.linkType;
    EXPECT_EQ(CapturesOnLinkType(c.linkType), c.length >= 0 && c.linkType != kLinkNull) << c.linkType;
  }
}

}  // namespace
}  // namespace vantor
