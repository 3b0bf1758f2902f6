// The lookup tools' library: which addresses have a place, names, and the texts from the test databases.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "location_data.h"
#include "lookup_address.h"
#include "place_names.h"
#include "place_text.h"

namespace vantor::iparea {
namespace {

// The test databases (written by fixtures/make_iparea_fixtures.pl), laid out like the real ones.
const std::string kFixtures = std::string(VANTOR_IPAREA_FIXTURES) + "/";

struct PlaceCase {
  const char* label;
  const char* address;
  const char* english;
  const char* chinese;
};

std::string Lookup(PlaceLanguage language, const char* text, const std::string& folder = kFixtures) {
  const std::optional<LookupAddress> address = ReadLookupAddress(text);
  if (!address) return "(not an address)";
  return PlaceText(language, FindCurrentPlace(folder, *address));
}

TEST(IpareaPlace, TextsFromTheTestDatabases) {
  const PlaceCase cases[] = {
      {"region with a Chinese name; cities have none", "192.0.2.1", "Chiyoda City, Japan", "日本 东京都"},
      {"IPv4-mapped IPv6 text", "::ffff:192.0.2.1", "Chiyoda City, Japan", "日本 东京都"},
      {"region the standard names with its kind", "192.0.2.70", "Guangzhou, China", "中国 广东省"},
      {"region without city", "192.0.2.130", "California, United States", "美国 加利福尼亚州"},
      {"country only", "192.0.2.200", "Australia", "澳大利亚"},
      {"region matching no name of the standard", "198.51.100.1", "Frankfurt am Main, Germany", "德国"},
      {"region without a Chinese name", "198.51.100.70", "Seoul, South Korea", "韩国"},
      {"city named like its country", "198.51.100.200", "Singapore", "新加坡"},
      {"region written without its accent", "203.0.113.1", "Paris, France", "法国 法兰西岛"},
      {"country code no table knows", "203.0.113.70", "Nowhere, QQ", "Nowhere, QQ"},
      {"current row without a country", "203.0.113.130", "", ""},
      {"country without a Chinese name", "203.0.113.200", "Pristina, Kosovo", "Pristina, Kosovo"},
      {"IPv6 city", "2001:db8:1::1", "Chiyoda City, Japan", "日本 东京都"},
      {"IPv6 country only", "2001:db8:2::1", "Brazil", "巴西"},
      {"region named by the leading part of its name", "2001:db8:3::1", "Jakarta, Indonesia", "印度尼西亚 雅加达"},
      {"IPv6 in no database", "2001:db8:4::1", "", ""},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Lookup(PlaceLanguage::kEnglish, c.address), c.english);
    EXPECT_EQ(Lookup(PlaceLanguage::kSimplifiedChinese, c.address), c.chinese);
  }
}

TEST(IpareaPlace, NothingWithoutData) {
  EXPECT_EQ(Lookup(PlaceLanguage::kEnglish, "192.0.2.1", "/nonexistent/"), "");
  EXPECT_EQ(Lookup(PlaceLanguage::kSimplifiedChinese, "2001:db8:1::1", "/nonexistent/"), "");
}

struct RegionCase {
  const char* country;
  const char* region;
  const char* chinese;  // nullptr: no Chinese name
};

// How the English region names of the place data find the Chinese names of iso-codes.
TEST(IpareaPlace, ChineseRegionNames) {
  const RegionCase cases[] = {
      {"CN", "Guangdong", "广东省"},            // the standard: "Guangdong Sheng"
      {"CN", "guangdong sheng", "广东省"},      // case and blanks do not matter
      {"CN", "Beijing", "北京市"},              // "Beijing Shi"
      {"CN", "Guangxi", "广西壮族自治区"},      // "Guangxi Zhuangzu Zizhiqu"
      {"JP", "Tokyo", "东京都"},
      {"FR", "Ile-de-France", "法兰西岛"},      // "Île-de-France"
      {"FR", "Île-de-France", "法兰西岛"},      // as the standard writes it
      {"DE", "Bavaria", "巴伐利亚"},            // the English name iso-codes gives "Bayern"
      {"ID", "Jakarta", "雅加达"},              // "Jakarta Raya"
      {"US", "Georgia", "佐治亚州"},            // the state, in the United States
      {"GE", "Georgia", nullptr},              // not a region of the country Georgia
      {"KR", "Seoul", nullptr},                // "Seoul-teukbyeolsi" has no Chinese name
      {"DE", "Hesse", nullptr},                // the standard knows it only as "Hessen"
      {"CN", "Atlantis", nullptr},
      {"CN", "", nullptr},
      {"CN", "-", nullptr},
      {"", "Guangdong", nullptr},
      {"CHN", "Guangdong", nullptr},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(std::string(c.country) + " " + c.region);
    const char* found = ChineseRegionName(c.country, c.region);
    if (c.chinese == nullptr) {
      EXPECT_EQ(found, nullptr) << found;
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_STREQ(found, c.chinese);
    }
  }
}

TEST(IpareaPlace, CountryNames) {
  EXPECT_STREQ(EnglishCountryName("KR"), "South Korea");
  EXPECT_STREQ(ChineseCountryName("KR"), "韩国");  // the everyday name, not 大韩民国
  EXPECT_STREQ(ChineseCountryName("TW"), "台湾");
  EXPECT_STREQ(EnglishCountryName("XK"), "Kosovo");
  EXPECT_EQ(ChineseCountryName("XK"), nullptr);
  EXPECT_EQ(EnglishCountryName("QQ"), nullptr);
  EXPECT_EQ(ChineseCountryName(""), nullptr);
}

struct AddressCase {
  const char* text;
  bool readable;
  bool hasNoPlace;
};

TEST(IpareaAddress, ReadsNumericAddressesAndKnowsTheRangesWithoutPlace) {
  const AddressCase cases[] = {
      {"8.8.8.8", true, false},
      {"203.0.113.9", true, false},  // documentation ranges are left to the data
      {"2001:db8::1", true, false},
      {"2606:4700::1111", true, false},
      {"10.1.2.3", true, true},
      {"172.16.0.1", true, true},
      {"172.31.255.255", true, true},
      {"172.32.0.1", true, false},
      {"192.168.1.1", true, true},
      {"100.64.0.1", true, true},
      {"100.128.0.1", true, false},
      {"127.0.0.1", true, true},
      {"169.254.1.1", true, true},
      {"0.0.0.0", true, true},
      {"198.18.0.1", true, true},
      {"198.19.255.1", true, true},
      {"198.20.0.1", true, false},
      {"224.0.0.251", true, true},
      {"255.255.255.255", true, true},
      {"::", true, true},
      {"::1", true, true},
      {"fe80::1", true, true},
      {"fd12:3456::1", true, true},
      {"ff02::1", true, true},
      {"::ffff:10.0.0.1", true, true},
      {"::ffff:8.8.8.8", true, false},
      {"fe80::1%eth0", false, false},
      {"localhost", false, false},
      {"example.com", false, false},
      {"1.2.3", false, false},
      {"1.2.3.4.5", false, false},
      {"256.1.1.1", false, false},
      {" 8.8.8.8", false, false},
      {"", false, false},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<LookupAddress> address = ReadLookupAddress(c.text);
    ASSERT_EQ(address.has_value(), c.readable);
    if (address) {
      EXPECT_EQ(HasNoPlace(*address), c.hasNoPlace);
    }
  }
  EXPECT_FALSE(ReadLookupAddress(nullptr).has_value());
}

TEST(IpareaPlace, PrivateAddressesAreRefusedEvenWhereTheDataHasRows) {
  // The test databases carry rows for these ranges on purpose.
  for (const char* text : {"10.1.1.1", "127.0.0.1", "192.168.0.1", "fc00::1", "fe80::1", "::ffff:10.0.0.1"}) {
    SCOPED_TRACE(text);
    const std::optional<LookupAddress> address = ReadLookupAddress(text);
    ASSERT_TRUE(address.has_value());
    EXPECT_TRUE(HasNoPlace(*address));
    EXPECT_TRUE(FindCurrentPlace(kFixtures, *address).has_value());  // so the refusal is what stops them
  }
}

}  // namespace
}  // namespace vantor::iparea
