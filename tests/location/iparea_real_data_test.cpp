// The location tools with the real, installed data: well-known public addresses get plausible places.
// Lookups stay on this machine: nothing is ever sent to these addresses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "location/location.h"
#include "location/location_data_folder.h"
#include "location/lookup_tool.h"
#include "location/tool_folder.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;
using test::LanguageGuard;

constexpr char kToolAsn[] = "iparea_asn";

const fs::path kInstalled = VANTOR_IPAREA_TOOLS;

// The machine's one copy of the data, as the built tools find it.
class IpareaRealDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = LocationDataFolder(kInstalled.string());
    for (const char* file : {kCityIpv4File, kCityIpv6File, kOperatorIpv4File, kOperatorIpv6File}) {
      if (!fs::exists(folder + file)) {
        GTEST_SKIP() << "location data not installed in " << folder << " (bash scripts/fetch_location_data.sh)";
      }
    }
    SetLookupToolFolder(kInstalled.c_str());
  }
  void TearDown() override { SetLookupToolFolder(nullptr); }

  static std::string Tool(const char* tool, const char* address) {
    char out[kLookupTextSize];
    return RunLookupTool(kInstalled.c_str(), tool, address, out, sizeof out);
  }

  LanguageGuard language_;
};

// The monitor's own view of the line (commas dropped) ends in the country.
TEST_F(IpareaRealDataTest, WellKnownAddressesArePlausiblyPlaced) {
  EXPECT_TRUE(Tool(kToolTallowen, "8.8.8.8").ends_with(" United States"));  // Google public DNS
  EXPECT_TRUE(Tool(kToolTallowen, "133.11.0.1").ends_with(" Japan"));       // University of Tokyo
  EXPECT_TRUE(Tool(kToolTallowen, "202.96.128.86").ends_with(" China"));    // Guangdong Telecom DNS
  const std::string ipv6 = Tool(kToolIpv6, "2001:4860:4860::8888");        // Google public DNS
  EXPECT_TRUE(ipv6.ends_with(" United States") || ipv6.ends_with(" Canada")) << ipv6;
  EXPECT_EQ(Tool(kToolTallowen, "192.168.1.1"), "");
  EXPECT_EQ(Tool(kToolIpv6, "fe80::1234:5678:9abc:def0"), "");

  LanguageGuard::Use("en_US.UTF-8");
  char area[512];
  const std::string english = LookUpLocation(area, sizeof area, "8.8.8.8");
  EXPECT_TRUE(english.starts_with("/") && english.ends_with(" United States")) << english;
}

TEST_F(IpareaRealDataTest, ChineseNamesFromIsoCodes) {
  EXPECT_EQ(Tool(kToolCorvane, "202.96.128.86"), "中国 广东省");
  EXPECT_TRUE(Tool(kToolCorvane, "133.11.0.1").starts_with("日本")) << Tool(kToolCorvane, "133.11.0.1");
  LanguageGuard::Use("zh_CN.UTF-8");
  char area[512];
  // Not in the cloud table: the Chinese tool gives the first text, the English one the second.
  const std::string chinese = LookUpLocation(area, sizeof area, "8.8.8.8");
  const size_t slash = chinese.find('/');
  ASSERT_NE(slash, std::string::npos) << chinese;
  EXPECT_TRUE(chinese.starts_with("美国")) << chinese;
  EXPECT_TRUE(chinese.ends_with(" United States")) << chinese;
}

TEST_F(IpareaRealDataTest, NetworkOperators) {
  EXPECT_EQ(Tool(kToolAsn, "8.8.8.8"), "AS15169 Google LLC");
  EXPECT_EQ(Tool(kToolAsn, "2001:4860:4860::8888"), "AS15169 Google LLC");
  EXPECT_TRUE(Tool(kToolAsn, "1.1.1.1").starts_with("AS13335 Cloudflare")) << Tool(kToolAsn, "1.1.1.1");
  EXPECT_TRUE(Tool(kToolAsn, "202.96.128.86").starts_with("AS4134 ")) << Tool(kToolAsn, "202.96.128.86");  // China Telecom
  EXPECT_EQ(Tool(kToolAsn, "192.168.1.1"), "");
}

}  // namespace
}  // namespace vantor
