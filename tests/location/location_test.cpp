// The location text of an address: which sources each language and address kind uses, and how they join.
#include "location/location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "location/lookup_tool.h"
#include "location/tool_folder.h"

namespace vantor {
namespace {

using test::LanguageGuard;
using test::NoChildLeft;
using test::ToolFolder;

constexpr char kChinese[] = "zh_CN.UTF-8";
constexpr char kEnglish[] = "en_US.UTF-8";

class LocationTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLookupToolFolder(tools_.Path().c_str()); }
  void TearDown() override { SetLookupToolFolder(nullptr); }

  void AddAllTools() {
    tools_.AddRecordingTool("iparea_Corvane", "Corvane place");
    tools_.AddRecordingTool("iparea_Tallowen", "Tallowen place");
    tools_.AddRecordingTool("iparea_ipv6", "ipv6 place");
  }

  LanguageGuard language_;
  ToolFolder tools_;
};

struct LookupCase {
  const char* lang;
  const char* address;
  const char* expected;
  std::vector<std::string> toolsRun;
};

TEST_F(LocationTest, SourcesByLanguageAndAddressLength) {
  AddAllTools();
  const LookupCase cases[] = {
      {kChinese, "34.84.1.2", "东京谷歌云。/Tallowen place", {"iparea_Tallowen"}},
      {kChinese, "34.150.25.1", "香港谷歌云。/Tallowen place", {"iparea_Tallowen"}},
      {kChinese, "203.0.113.5", "Corvane place/Tallowen place", {"iparea_Corvane", "iparea_Tallowen"}},
      {kEnglish, "34.84.1.2", "/Tallowen place", {"iparea_Tallowen"}},
      {kEnglish, "203.0.113.5", "/Tallowen place", {"iparea_Tallowen"}},
      // Longer than 17 characters: IPv6, whatever the language.
      {kChinese, "2001:db8:1:2:3::45", "/ipv6 place", {"iparea_ipv6"}},
      {kEnglish, "2001:db8:85a3::8a2e:370:7334", "/ipv6 place", {"iparea_ipv6"}},
      // Short IPv6 texts take the IPv4 road.
      {kEnglish, "2001:db8:1:2:3::4", "/Tallowen place", {"iparea_Tallowen"}},
      {kEnglish, "fe80::1", "/Tallowen place", {"iparea_Tallowen"}},
      {kChinese, "fe80::1", "Corvane place/Tallowen place", {"iparea_Corvane", "iparea_Tallowen"}},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.address);
    std::filesystem::remove(tools_.CallsFile());
    LanguageGuard::Use(c.lang);
    char out[512];
    EXPECT_EQ(LookUpLocation(out, sizeof out, c.address), out);
    EXPECT_STREQ(out, c.expected);
    EXPECT_EQ(tools_.CalledNames(), c.toolsRun);
    for (const test::ToolCall& call : tools_.Calls()) EXPECT_EQ(call.argument, c.address);
  }
  EXPECT_TRUE(NoChildLeft());
}

// A player's folder of 80 Chinese characters is 240 bytes in UTF-8 (68 were enough under a real user's
// folder): with the rest of its path it no longer fitted the 260 bytes Windows' PATH_MAX gave the tool
// folder, and every location went quiet.
TEST(LocationInALongFolder, TheToolsOfAFolderWithALongChineseNameAnswer) {
  std::string longName;
  for (int i = 0; i < 40; ++i) longName += "足球";
  LanguageGuard language;
  ToolFolder tools(longName);
  ASSERT_GT(tools.Path().size(), 260u);
  tools.AddRecordingTool("iparea_Tallowen", "Tallowen place");
  SetLookupToolFolder(tools.Path().c_str());
  char folder[4096] = "";
  LookupToolFolder(folder, sizeof folder);
  EXPECT_EQ(std::string(folder), tools.Path());
  LanguageGuard::Use(kEnglish);
  char out[512];
  LookUpLocation(out, sizeof out, "203.0.113.77");
  SetLookupToolFolder(nullptr);
  EXPECT_STREQ(out, "/Tallowen place");
  EXPECT_EQ(tools.CalledNames(), std::vector<std::string>{"iparea_Tallowen"});
}

TEST_F(LocationTest, MissingToolsLeaveTheirTextsEmpty) {
  const LookupCase cases[] = {
      {kChinese, "34.84.1.2", "东京谷歌云。/", {}},
      {kChinese, "203.0.113.5", "/", {}},
      {kEnglish, "34.84.1.2", "/", {}},
      {kChinese, "2001:db8:85a3::8a2e:370:7334", "/", {}},
  };
  for (const char* folder : {"with no tools", "missing"}) {
    if (std::string(folder) == "missing") SetLookupToolFolder((tools_.Base() + "/absent/iparea").c_str());
    for (const LookupCase& c : cases) {
      SCOPED_TRACE(std::string(folder) + " " + c.lang + " " + c.address);
      LanguageGuard::Use(c.lang);
      char out[512] = "stale";
      EXPECT_STREQ(LookUpLocation(out, sizeof out, c.address), c.expected);
    }
  }
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(LocationTest, CutToFitWithoutHalfACharacter) {
  tools_.AddRecordingTool("iparea_Tallowen", "Tallowen place");
  tools_.AddPrintingTool("iparea_Corvane", std::string(1500, 'c') + "\n");
  struct CutCase {
    const char* lang;
    const char* address;
    size_t size;
    std::string expected;
  };
  // Each Chinese character here takes three bytes.
  const CutCase cases[] = {
      {kChinese, "34.84.1.2", 1, ""},
      {kChinese, "34.84.1.2", 7, "东京"},
      {kChinese, "34.84.1.2", 8, "东京"},
      {kChinese, "34.84.1.2", 9, "东京"},
      {kChinese, "34.84.1.2", 10, "东京谷"},
      {kChinese, "34.84.1.2", 19, "东京谷歌云。"},
      {kEnglish, "34.84.1.2", 5, "/Tal"},
      {kChinese, "203.0.113.5", 512, std::string(511, 'c')},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.address + " " + std::to_string(c.size));
    LanguageGuard::Use(c.lang);
    std::vector<char> out(c.size + 1, '#');  // one guard byte past the end
    LookUpLocation(out.data(), c.size, c.address);
    EXPECT_EQ(std::string(out.data()), c.expected);
    EXPECT_EQ(out[c.size], '#');
  }
}

}  // namespace
}  // namespace vantor
