// The operator tool's line read into a number and a bounded, safe name.
#include "location/operator_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/safe_text.h"

namespace vantor {
namespace {

struct LineCase {
  const char* label;
  std::string line;
  bool known;
  uint32_t asn;
  std::string name;
};

TEST(OperatorLine, NumberAndNameOrNothing) {
  const std::string r(platform::kReplacementCharacter);
  const LineCase cases[] = {
      {"number and name", "AS15169 Google LLC\n", true, 15169, "Google LLC"},
      {"no newline", "AS64496 Example Networks", true, 64496, "Example Networks"},
      {"number only", "AS4200000000\n", true, 4200000000u, ""},
      {"largest usable number", "AS4294967294 Last", true, 4294967294u, "Last"},
      {"commas and quotes stay", "AS64497 Example, Inc. \"Doc\" Net\n", true, 64497, "Example, Inc. \"Doc\" Net"},
      {"only the first line", "AS64496 First\nAS64497 Second\n", true, 64496, "First"},
      {"a control and a direction mark", "AS64496 Evil\x1b[31m\xE2\x80\xAEName\n", true, 64496,
       "Evil" + r + "[31m" + r + "Name"},
      {"invalid UTF-8", "AS64496 Caf\xC3\n", true, 64496, "Caf" + r},
      {"empty", "", false, 0, ""},
      {"a message", "iparea_asn: usage\n", false, 0, ""},
      {"no number", "AS Google\n", false, 0, ""},
      {"AS0 is reserved", "AS0 Nobody\n", false, 0, ""},
      {"AS4294967295 is reserved", "AS4294967295\n", false, 0, ""},
      {"past 32 bits", "AS4294967296 Big\n", false, 0, ""},
      {"a sign", "AS-1 Negative\n", false, 0, ""},
      {"no blank before the name", "AS15169Google\n", false, 0, ""},
      {"lower case", "as15169 Google\n", false, 0, ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.label);
    AddressOperator found;
    found.asn = 7;  // whatever was there before goes
    std::strcpy(found.name, "old");
    EXPECT_EQ(ReadOperatorLine(c.line.c_str(), &found), c.known);
    EXPECT_EQ(found.asn, c.asn);
    EXPECT_EQ(std::string(found.name), c.name);
  }
}

// A name from the data longer than the record's room is cut between characters, never inside one.
TEST(OperatorLine, ALongNameIsCutBetweenCharacters) {
  std::string name;
  while (name.size() < 2 * kOperatorNameSize) name += "\xE5\x8C\x97";  // 北, three bytes
  AddressOperator found;
  ASSERT_TRUE(ReadOperatorLine(("AS64496 x" + name).c_str(), &found));
  const std::string kept(found.name);
  EXPECT_LT(kept.size(), kOperatorNameSize);
  EXPECT_GE(kept.size(), kOperatorNameSize - 4);
  EXPECT_EQ((kept.size() - 1) % 3, 0u) << "a character cut in half";
  // Built piece by piece: g++ 12 warns wrongly about "x" + a string in the release build.
  std::string expected = "x";
  expected.append(name, 0, kept.size() - 1);
  EXPECT_EQ(kept, expected);
}

}  // namespace
}  // namespace vantor
