// The location tools' lookup: which addresses have a place, and the place texts from the test databases.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "location_data.h"
#include "lookup_address.h"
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
  return PlaceText(language, FindCurrentPlace(folder, *address), FindNamedPlace(folder, *address));
}

TEST(IpareaPlace, TextsFromTheTestDatabases) {
  const PlaceCase cases[] = {
      {"city, Chinese names at every level", "192.0.2.1", "Chiyoda City, Japan", "日本 东京都 千代田区"},
      {"IPv4-mapped IPv6 text", "::ffff:192.0.2.1", "Chiyoda City, Japan", "日本 东京都 千代田区"},
      {"city without a Chinese name", "192.0.2.70", "Guangzhou, China", "中国 广东"},
      {"region without city, no older row", "192.0.2.130", "California, United States",
       "California, United States"},
      {"country only", "192.0.2.200", "Australia", "澳大利亚"},
      {"older data in another country", "198.51.100.1", "Munich, Germany", "Munich, Germany"},
      {"city named like its country", "198.51.100.200", "Singapore", "Singapore"},
      {"older data without Chinese names", "203.0.113.1", "Paris, France", "Paris, France"},
      {"country code no table knows", "203.0.113.70", "Nowhere, QQ", "Nowhere, QQ"},
      {"current row without a country", "203.0.113.130", "", ""},
      {"only the older data knows it", "203.0.113.200", "Nairobi, Kenya", "肯尼亚 内罗毕"},
      {"in no database", "203.0.113.150", "", ""},
      {"IPv6 city", "2001:db8:1::1", "Chiyoda City, Japan", "Chiyoda City, Japan"},
      {"IPv6 country only", "2001:db8:2::1", "Brazil", "巴西"},
      {"IPv6 city only older, without Chinese city", "2001:db8:3::1", "Auckland, New Zealand", "新西兰"},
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

TEST(IpareaPlace, OlderNamesFillInWhatTheCurrentDataLacks) {
  NamedPlace older{"ZZ", {"Farland", "远方"}, {"North", "北方"}, {"Capital", "首都"}};
  // An unknown code takes the older data's English country name when both data agree on the code.
  EXPECT_EQ(EnglishPlaceText(CurrentPlace{"ZZ", "North", ""}, older), "North, Farland");
  EXPECT_EQ(EnglishPlaceText(CurrentPlace{"ZZ", "", "capital"}, older), "capital, Farland");
  // Names match without regard to case; a region or city the older data does not name is left out.
  EXPECT_EQ(ChinesePlaceText(CurrentPlace{"ZZ", "NORTH", "capital"}, older), "远方 北方 首都");
  EXPECT_EQ(ChinesePlaceText(CurrentPlace{"ZZ", "South", "Port"}, older), "远方");
  // A city that only repeats the region is said once.
  NamedPlace beijing{"CN", {"China", "中国"}, {"Beijing", "北京"}, {"Beijing", "北京"}};
  EXPECT_EQ(ChinesePlaceText(CurrentPlace{"CN", "Beijing", "Beijing"}, beijing), "中国 北京");
  EXPECT_EQ(EnglishPlaceText(CurrentPlace{"CN", "Beijing", "Beijing"}, beijing), "Beijing, China");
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
