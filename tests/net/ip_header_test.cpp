// The IP header view on crafted raw IP datagrams: both versions, options, extension chains, fragments, cuts.
#include "net/ip_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "support/frames.h"

namespace vantor {
namespace {

using test::BuildUdpFrame;
using test::FrameSpec;

constexpr int kRawIp = 12;
constexpr size_t kPayloadBytes = 4;

FrameSpec RawUdp(const char* src, const char* dst, std::vector<uint8_t> ipv6Extensions = {}) {
  FrameSpec spec = test::UdpDatagram(src, 40000, dst, 5521, std::vector<uint8_t>(kPayloadBytes, 0xab));
  spec.linkType = kRawIp;
  spec.ipv6Extensions = std::move(ipv6Extensions);
  return spec;
}

IpHeaderRead Read(const std::vector<uint8_t>& frame, IpHeader* header, size_t captured = SIZE_MAX) {
  return ReadIpHeader(ByteReader{frame.data(), captured < frame.size() ? captured : frame.size()}, 0, header);
}

TEST(IpHeader, ReadsTheFieldsOfEachShape) {
  struct Case {
    const char* what;
    FrameSpec spec;
    std::function<void(std::vector<uint8_t>&)> edit;
    uint8_t version;
    size_t headerLength;
    uint8_t protocol;
    uint16_t fragmentOffset;
    uint32_t totalLength;
    size_t sourceAt;
    size_t destinationAt;
  };
  FrameSpec withOptions = RawUdp("198.18.7.1", "198.19.0.2");
  withOptions.ipv4OptionWords = 2;
  const auto none = [](std::vector<uint8_t>&) {};
  const std::vector<Case> cases = {
      {"plain IPv4", RawUdp("198.18.7.1", "198.19.0.2"), none, 4, 20, 17, 0, 20 + 8 + kPayloadBytes, 12, 16},
      {"IPv4 with options", withOptions, none, 4, 28, 17, 0, 28 + 8 + kPayloadBytes, 12, 16},
      // More fragments flag set, offset 0: the first fragment, its UDP header is there.
      {"first IPv4 fragment", RawUdp("198.18.7.1", "198.19.0.2"), [](auto& f) { f[6] = 0x20; }, 4, 20, 17, 0,
       20 + 8 + kPayloadBytes, 12, 16},
      {"later IPv4 fragment", RawUdp("198.18.7.1", "198.19.0.2"), [](auto& f) { f[6] = 0x21, f[7] = 0x10; }, 4,
       20, 17, 0x110, 20 + 8 + kPayloadBytes, 12, 16},
      {"IPv4 carrying TCP", RawUdp("198.18.7.1", "198.19.0.2"), [](auto& f) { f[9] = 6; }, 4, 20, 6, 0,
       20 + 8 + kPayloadBytes, 12, 16},
      {"plain IPv6", RawUdp("2001:db8::1", "2001:db8::2"), none, 6, 40, 17, 0, 40 + 8 + kPayloadBytes, 8, 24},
      {"IPv6 behind every extension header", RawUdp("2001:db8::1", "2001:db8::2", {0, 43, 60, 44}), none, 6,
       40 + 32, 17, 0, 40 + 32 + 8 + kPayloadBytes, 8, 24},
      // Hop-by-hop of two 8-byte units: the UDP header is read as its second half, its next is byte 40.
      {"IPv6 extension longer than 8 bytes", RawUdp("2001:db8::1", "2001:db8::2", {0}),
       [](auto& f) { f[41] = 1, f[48] = 17; }, 6, 40 + 16, 17, 0, 40 + 8 + 8 + kPayloadBytes, 8, 24},
      // The walk stops at a later fragment's header, whatever it is followed by.
      {"later IPv6 fragment", RawUdp("2001:db8::1", "2001:db8::2", {44, 0}), [](auto& f) { f[43] = 0x09; }, 6,
       40 + 8, 0, 1, 40 + 16 + 8 + kPayloadBytes, 8, 24},
      {"IPv6 carrying TCP", RawUdp("2001:db8::1", "2001:db8::2"), [](auto& f) { f[6] = 6; }, 6, 40, 6, 0,
       40 + 8 + kPayloadBytes, 8, 24},
      {"more IPv6 extension headers than followed", RawUdp("2001:db8::1", "2001:db8::2", std::vector<uint8_t>(9, 0)),
       none, 6, 40 + 8 * kMostIPv6ExtensionHeaders, 0, 0, 40 + 72 + 8 + kPayloadBytes, 8, 24},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> frame = BuildUdpFrame(c.spec);
    c.edit(frame);
    IpHeader header;
    ASSERT_EQ(Read(frame, &header), IpHeaderRead::kOk) << c.what;
    EXPECT_EQ(header.version, c.version) << c.what;
    EXPECT_EQ(header.headerLength, c.headerLength) << c.what;
    EXPECT_EQ(header.protocol, c.protocol) << c.what;
    EXPECT_EQ(header.fragmentOffset, c.fragmentOffset) << c.what;
    EXPECT_EQ(header.totalLength, c.totalLength) << c.what;
    EXPECT_EQ(header.sourceAt, c.sourceAt) << c.what;
    EXPECT_EQ(header.destinationAt, c.destinationAt) << c.what;
    EXPECT_EQ(header.AddressLength(), c.version == 4 ? 4u : 16u) << c.what;
  }
}

TEST(IpHeader, AnIPv6PayloadLengthNearItsMaximumDoesNotWrapTheTotal) {
  std::vector<uint8_t> frame = BuildUdpFrame(RawUdp("2001:db8::1", "2001:db8::2"));
  frame[4] = frame[5] = 0xff;
  IpHeader header;
  ASSERT_EQ(Read(frame, &header), IpHeaderRead::kOk);
  EXPECT_EQ(header.totalLength, 40u + 65535u);
}

TEST(IpHeader, OtherVersionsAreNotIp) {
  for (const uint8_t first : {0x00, 0x35, 0x55, 0x75, 0xf5}) {
    std::vector<uint8_t> frame = BuildUdpFrame(RawUdp("198.18.7.1", "198.19.0.2"));
    frame[0] = first;
    IpHeader header;
    EXPECT_EQ(Read(frame, &header), IpHeaderRead::kNotIp) << int{first};
  }
}

TEST(IpHeader, AnIPv4HeaderLengthBelowTwentyIsTooShort) {
  std::vector<uint8_t> frame = BuildUdpFrame(RawUdp("198.18.7.1", "198.19.0.2"));
  frame[0] = 0x44;
  IpHeader header;
  EXPECT_EQ(Read(frame, &header), IpHeaderRead::kTooShort);
}

// Every header the view names lies wholly within the bytes captured: a cut anywhere inside one is too short.
TEST(IpHeader, EveryCutInsideTheHeadersIsTooShort) {
  FrameSpec withOptions = RawUdp("198.18.7.1", "198.19.0.2");
  withOptions.ipv4OptionWords = 3;
  const struct {
    const char* what;
    FrameSpec spec;
    size_t headers;
  } shapes[] = {{"IPv4 with options", withOptions, 32},
                {"IPv6 extension chain", RawUdp("2001:db8::1", "2001:db8::2", {0, 44, 60}), 40 + 24}};
  for (const auto& shape : shapes) {
    const std::vector<uint8_t> frame = BuildUdpFrame(shape.spec);
    for (size_t captured = 0; captured <= frame.size(); ++captured) {
      IpHeader header;
      const IpHeaderRead read = Read(frame, &header, captured);
      if (captured < shape.headers) {
        EXPECT_EQ(read, IpHeaderRead::kTooShort) << shape.what << " cut at " << captured;
      } else {
        ASSERT_EQ(read, IpHeaderRead::kOk) << shape.what << " cut at " << captured;
        EXPECT_EQ(header.headerLength, shape.headers) << shape.what << " cut at " << captured;
      }
    }
  }
}

}  // namespace
}  // namespace vantor
