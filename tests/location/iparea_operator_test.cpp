// The operator lookup: AS number and organisation from the test databases.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "location_data.h"
#include "location/tool_folder.h"
#include "lookup_address.h"

namespace vantor::iparea {
namespace {

const std::string kFixtures = std::string(VANTOR_IPAREA_FIXTURES) + "/";

struct OperatorCase {
  const char* label;
  const char* address;
  std::optional<uint32_t> number;
  const char* organisation;
};

TEST(IpareaOperator, FromTheTestDatabases) {
  const OperatorCase cases[] = {
      {"IPv4", "192.0.2.1", 64496, "Example Networks"},
      {"last address of a range", "192.0.2.127", 64496, "Example Networks"},
      {"quoted name with a comma and quotes", "192.0.2.128", 64497, "Example, Inc. \"Documentation\" Net"},
      {"four-byte number without a name", "198.51.100.9", 4200000000u, ""},
      {"IPv4-mapped IPv6 text", "::ffff:192.0.2.1", 64496, "Example Networks"},
      {"IPv4 in no range", "203.0.113.1", std::nullopt, ""},
      {"IPv6", "2001:db8:1:2::3", 64500, "Example IPv6 Transit"},
      {"IPv6 in no range", "2001:db8:2::1", std::nullopt, ""},
  };
  for (const OperatorCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<LookupAddress> address = ReadLookupAddress(c.address);
    ASSERT_TRUE(address.has_value());
    const std::optional<NetworkOperator> found = FindNetworkOperator(kFixtures, *address);
    ASSERT_EQ(found.has_value(), c.number.has_value());
    if (found) {
      EXPECT_EQ(found->number, *c.number);
      EXPECT_EQ(found->organisation, c.organisation);
    }
  }
}

TEST(IpareaOperator, NothingWithoutData) {
  const std::optional<LookupAddress> address = ReadLookupAddress("192.0.2.1");
  ASSERT_TRUE(address.has_value());
  EXPECT_FALSE(FindNetworkOperator("/nonexistent/", *address).has_value());
  // A place database where the operator data belongs has rows, but no number: nothing, not AS0.
  test::ToolFolder folder;
  std::filesystem::copy_file(kFixtures + "dbip-city-ipv4.mmdb", folder.File("asn-ipv4.mmdb"));
  EXPECT_TRUE(FindCurrentPlace(kFixtures, *address).has_value());
  EXPECT_FALSE(FindNetworkOperator(folder.Path() + "/", *address).has_value());
}

}  // namespace
}  // namespace vantor::iparea
