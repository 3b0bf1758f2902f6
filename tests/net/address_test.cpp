// The address value: made from bytes or text, compared by family and bytes, and its text.
#include <gtest/gtest.h>

#include <string>

#include "net/address.h"

namespace vantor {
namespace {

TEST(Address, TextsOfBothFamiliesComeBackInTheirUsualForm) {
  const struct {
    const char* typed;
    const char* shown;  // nullptr: no address
  } cases[] = {
      {"198.19.0.2", "198.19.0.2"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
      {"::ffff:198.18.7.1", "::ffff:198.18.7.1"},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe"},
      {"", nullptr},
      {"198.19.0.256", nullptr},
      {"198.19.0", nullptr},
      {"2001:db8::1::2", nullptr},
      {"fe80::1%eth0", nullptr},  // a scope is no part of a captured address
      {"example.com", nullptr},
  };
  for (const auto& c : cases) {
    const Address address = Address::FromText(c.typed);
    if (c.shown == nullptr) {
      EXPECT_TRUE(address.IsNone()) << c.typed;
      EXPECT_STREQ(address.Text().c_str(), "") << c.typed;
    } else {
      EXPECT_FALSE(address.IsNone()) << c.typed;
      EXPECT_STREQ(address.Text().c_str(), c.shown) << c.typed;
      EXPECT_EQ(Address::FromText(address.Text().c_str()), address) << c.typed;
    }
  }
}

TEST(Address, EqualOnlyInTheSameFamilyWithTheSameBytes) {
  const uint8_t v4[4] = {1, 2, 3, 4};
  uint8_t v6[16] = {};
  v6[12] = 1, v6[13] = 2, v6[14] = 3, v6[15] = 4;
  EXPECT_EQ(Address::IPv4(v4), Address::FromText("1.2.3.4"));
  EXPECT_EQ(Address::IPv6(v6), Address::FromText("::1.2.3.4"));
  EXPECT_NE(Address::IPv4(v4), Address::IPv6(v6));
  EXPECT_NE(Address::FromText("1.2.3.4"), Address::FromText("1.2.3.5"));
  EXPECT_EQ(Address(), Address::FromText("not an address"));
}

TEST(Address, LengthRulesOfTheTexts) {
  const struct {
    const char* text;
    bool bracketed;    // longer than 17 characters
    bool longSender;   // longer than 20 characters
  } cases[] = {
      {"255.255.255.255", false, false},
      {"2001:db8::1:2:3:4", false, false},       // 17
      {"2001:db8::1:2:3:45", true, false},       // 18
      {"2001:db8:1:2:3:4:5:6", true, false},     // 20
      {"2001:db8:1:2:3:4:5:67", true, true},     // 21
      {"fe80::1", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLongAddressText(c.text), c.bracketed) << c.text;
    EXPECT_EQ(HasLongMatchSenderText(Address::FromText(c.text)), c.longSender) << c.text;
  }
}

}  // namespace
}  // namespace vantor
