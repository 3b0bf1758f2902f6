// The operator of a match's address: looked up beside the location, kept with it, unknown when the tool
// says nothing usable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "location/location.h"
#include "location/location_cache.h"
#include "location/lookup_tool.h"
#include "location/tool_folder.h"

namespace vantor {
namespace {

using test::LanguageGuard;
using test::NoChildLeft;
using test::ToolCall;
using test::ToolFolder;

class LocationOperatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LanguageGuard::Use("en_US.UTF-8");
    SetLookupToolFolder(tools_.Path().c_str());
    RecentLocations().Clear();
  }
  void TearDown() override { SetLookupToolFolder(nullptr); }

  // The location text, and the operator as "AS<number> <name>" or "unknown".
  std::pair<std::string, std::string> Look(const char* address) {
    char area[512];
    AddressOperator found;
    found.asn = 7;  // whatever was there before goes
    LookUpLocationAndOperator(area, sizeof area, address, &found);
    const std::string op = found.asn == 0 ? "unknown" : "AS" + std::to_string(found.asn) + " " + found.name;
    return {area, op};
  }

  LanguageGuard language_;
  ToolFolder tools_;
};

TEST_F(LocationOperatorTest, TheOperatorComesWithTheLocationAndIsKeptWithIt) {
  tools_.AddRecordingTool("iparea_Tallowen", "Tallowen place");
  tools_.AddRecordingTool("iparea_asn", "AS64496 Example Networks");
  EXPECT_EQ(Look("203.0.113.5"), std::make_pair(std::string("/Tallowen place"), std::string("AS64496 Example Networks")));
  EXPECT_EQ(Look("203.0.113.5"), std::make_pair(std::string("/Tallowen place"), std::string("AS64496 Example Networks")));
  // The location alone looks the operator up too, so a later announcement finds it kept.
  char area[512];
  LookUpLocation(area, sizeof area, "203.0.113.6");
  EXPECT_EQ(Look("203.0.113.6").second, "AS64496 Example Networks");
  const std::vector<ToolCall> calls = tools_.Calls();
  std::vector<std::string> asnArguments;
  for (const auto& call : calls)
    if (call.name == "iparea_asn") asnArguments.push_back(call.argument);
  EXPECT_EQ(asnArguments, (std::vector<std::string>{"203.0.113.5", "203.0.113.6"}));
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(LocationOperatorTest, UnknownWhenTheToolIsMissingFailsOrSaysSomethingElse) {
  tools_.AddRecordingTool("iparea_Tallowen", "Tallowen place");
  EXPECT_EQ(Look("203.0.113.5"), std::make_pair(std::string("/Tallowen place"), std::string("unknown")));
  tools_.AddTool("iparea_asn", "echo 'iparea_asn: no such address' >&2\nexit 1\n");
  EXPECT_EQ(Look("203.0.113.7").second, "unknown");
  tools_.AddTool("iparea_asn", "echo 'AS0 Reserved'\n");
  EXPECT_EQ(Look("203.0.113.8").second, "unknown");
  tools_.AddTool("iparea_asn", "echo 'Tallowen place'\n");
  EXPECT_EQ(Look("203.0.113.9").second, "unknown");
  EXPECT_TRUE(NoChildLeft());
}

// The operator tool runs while the location tool runs: each fake tool marks its start and then waits (up to
// two seconds, within the tools' limit) for the other's mark. Run one after the other, the first would
// wait in vain and say so.
TEST_F(LocationOperatorTest, TheOperatorAndLocationToolsRunSideBySide) {
  const std::string base = ToolFolder::Quoted(tools_.Base());
  const auto waitFor = [&](const char* own, const char* other, const char* together, const char* alone) {
    return std::string("touch ") + base + "/" + own + "\ni=0\n" + "while [ ! -e " + base + "/" + other +
           " ] && [ $i -lt 20 ]; do sleep 0.1; i=$((i + 1)); done\n" + "if [ -e " + base + "/" + other +
           " ]; then echo '" + together + "'; else echo '" + alone + "'; fi\n";
  };
  tools_.AddTool("iparea_Tallowen", waitFor("place.started", "operator.started", "place together", "place alone"));
  tools_.AddTool("iparea_asn", waitFor("operator.started", "place.started", "AS64496 together", "AS64496 alone"));
  EXPECT_EQ(Look("203.0.113.5"), std::make_pair(std::string("/place together"), std::string("AS64496 together")));
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
}  // namespace vantor
