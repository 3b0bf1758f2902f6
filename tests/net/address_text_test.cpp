// Address texts: the IPv4Text ring, name-info texts and the strict text-to-bytes parsers.
#include "platform/network_headers.h"
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "net/address_text.h"

namespace vantor {
namespace {

uint32_t NetworkOrder(const char* text) {
  in_addr address{};
  ::inet_pton(AF_INET, text, &address);
  return address.s_addr;
}

TEST(IPv4Text, RingKeepsTwelveTextsAndReusesTheOldestOnTheThirteenth) {
  EXPECT_STREQ(IPv4Text(NetworkOrder("192.168.1.20")), "192.168.1.20");
  std::vector<char*> texts;
  for (int i = 0; i < 12; ++i) texts.push_back(IPv4Text(NetworkOrder(("10.0.0." + std::to_string(i)).c_str())));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(std::string(texts[i]), "10.0.0." + std::to_string(i));
  char* thirteenth = IPv4Text(NetworkOrder("255.255.255.255"));
  EXPECT_EQ(thirteenth, texts[0]);
  EXPECT_STREQ(texts[0], "255.255.255.255");
  EXPECT_STREQ(texts[1], "10.0.0.1");
}

TEST(SocketAddressText, GivesNumericTextsForBothFamiliesWithoutScope) {
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  ::inet_pton(AF_INET6, "2001:db8::5", &v6.sin6_addr);
  EXPECT_STREQ(SocketAddressText(reinterpret_cast<sockaddr*>(&v6)), "2001:db8::5");
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_addr.s_addr = NetworkOrder("10.0.0.5");
  EXPECT_STREQ(SocketAddressText(reinterpret_cast<sockaddr*>(&v4)), "10.0.0.5");
}

struct AddressTextCase {
  const char* text;
  int family;
  int result;
};

void PrintTo(const AddressTextCase& c, std::ostream* os) {
  *os << (c.family == AF_INET ? "IPv4 \"" : "IPv6 \"") << c.text << '"';
}

class AddressTextParsing : public ::testing::TestWithParam<AddressTextCase> {};

TEST_P(AddressTextParsing, AgreesWithTheTable) {
  const AddressTextCase& c = GetParam();
  std::array<unsigned char, 16> ours{};
  ours.fill(0xAA);
  EXPECT_EQ(ParseAddressText(c.family, c.text, ours.data()), c.result) << c.text;
  if (c.result == 1) {
    std::array<unsigned char, 16> libc{};
    ASSERT_EQ(::inet_pton(c.family, c.text, libc.data()), 1) << c.text;
    const size_t n = c.family == AF_INET ? 4 : 16;
    EXPECT_EQ(0, std::memcmp(ours.data(), libc.data(), n)) << c.text;
  } else {
    for (unsigned char byte : ours) EXPECT_EQ(byte, 0xAA) << "destination changed for " << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AddressTextParsing,
    ::testing::Values(AddressTextCase{"1.2.3.4", AF_INET, 1}, AddressTextCase{"0.0.0.0", AF_INET, 1},
                      AddressTextCase{"01.2.3.4", AF_INET, 0}, AddressTextCase{"256.1.1.1", AF_INET, 0},
                      AddressTextCase{"1.2.3", AF_INET, 0}, AddressTextCase{"1.2.3.4.", AF_INET, 0},
                      AddressTextCase{"1..2.3", AF_INET, 0}, AddressTextCase{"1.2.3.4.5", AF_INET, 0}, AddressTextCase{"", AF_INET, 0},
                      AddressTextCase{"::", AF_INET6, 1}, AddressTextCase{"::1", AF_INET6, 1}, AddressTextCase{"1::", AF_INET6, 1},
                      AddressTextCase{"FE80::1", AF_INET6, 1}, AddressTextCase{"1:2:3:4:5:6:7:8", AF_INET6, 1},
                      AddressTextCase{"::ffff:1.2.3.4", AF_INET6, 1}, AddressTextCase{":1::", AF_INET6, 0},
                      AddressTextCase{"1:", AF_INET6, 0}, AddressTextCase{"1::2::3", AF_INET6, 0},
                      AddressTextCase{"12345::", AF_INET6, 0}, AddressTextCase{"1:2:3:4:5:6:7:8:9", AF_INET6, 0},
                      AddressTextCase{"1:2:3:4:5:6:7:8::", AF_INET6, 0}, AddressTextCase{"fe80::1%4", AF_INET6, 0}));

TEST(AddressTextParsing, LimitsTheGroupValueNotTheDigitCount) {
  unsigned char bytes[16];
  ASSERT_EQ(ParseAddressText(AF_INET6, "00000::", bytes), 1);
  for (unsigned char b : bytes) EXPECT_EQ(b, 0);
}

TEST(AddressTextParsing, RejectsUnknownFamiliesWithoutReadingTheText) {
  unsigned char bytes[16];
  EXPECT_EQ(ParseAddressText(AF_UNIX, "1.2.3.4", bytes), -1);
  EXPECT_EQ(ParseAddressText(23 + 100, nullptr, bytes), -1);
}

}  // namespace
}  // namespace vantor
