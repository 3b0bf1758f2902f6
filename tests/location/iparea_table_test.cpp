// The cloud prefix table: first match in row order, text comparison, row 0 as the fallback.
#include <gtest/gtest.h>

#include "location/iparea_table.h"

namespace vantor {
namespace {

struct PrefixCase {
  const char* address;
  const char* prefix;
  const char* area;
};

TEST(BuiltinAreaLookup, FirstRowWhosePrefixBeginsTheAddressWins) {
  const PrefixCase cases[] = {
      {"34.87.2.1", "34.87", "新加坡谷歌云"},       // the row "34.87" comes before "34.87.2"
      {"34.150.25.1", "34.150.2", "香港谷歌云"},    // text prefix: 34.150.25 begins with 34.150.2
      {"34.150.10.1", "34.150.10", "香港谷歌云"},   // the last row
      {"34.84.1.2", "34.84", "东京谷歌云"},
      {"34.80.200.9", "34.80", "彰化谷歌云"},
      {"35.236.150.4", "35.236.15", "彰化谷歌云"},
      {"130.211.25.7", "130.211.25", "彰化谷歌云"},
      {"34.82.0.1", "34.82", "俄勒冈谷歌云"},
      {"34.97.5.5", "34.97", "大阪谷歌云"},
      {"203.0.113.5", "0.0", "未知地区"},
      {"34.8.1.1", "0.0", "未知地区"},  // shorter than every "34.8x" prefix
      {"134.80.1.1", "0.0", "未知地区"},  // prefixes match only at the start
      {"", "0.0", "未知地区"},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(c.address);
    IpArea row = LookupBuiltinArea(c.address);
    EXPECT_STREQ(row.prefix, c.prefix);
    EXPECT_STREQ(row.area, c.area);
  }
}

TEST(BuiltinAreaLookup, NoAddressGivesTheUnknownRow) {
  IpArea row = LookupBuiltinArea(nullptr);
  EXPECT_STREQ(row.prefix, "0.0");
  EXPECT_STREQ(row.area, "未知地区");
}

}  // namespace
}  // namespace vantor
