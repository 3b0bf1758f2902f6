// Time texts, latency dot bands, the feature list and the language rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "console/colors.h"
#include "console/console_helpers.h"
#include "support/captured_output.h"
#include "support/fake_clock.h"

namespace vantor {
namespace {

class FixedZone : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    setenv("TZ", "CST-8", 1);  // UTC+8: the Windows C run time knows offsets, not zone names
#else
    setenv("TZ", "Asia/Shanghai", 1);  // UTC+8, no daylight saving
#endif
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

TEST_F(FixedZone, TimeStringFormatsFourTypesAndLeavesOthersAlone) {
  const timeval tv{1796562425, 321};  // 2026-12-06 13:07:05 UTC
  const struct {
    int type;
    const char* text;
  } cases[] = {{0, "21:07:05.000321"},
               {1, "2026/12/06 21:07:05"},
               {2, "2026/12/06 13:07:05"},
               {3, "21:07:05"}};
  for (const auto& c : cases) {
    char buf[kTimeTextSize] = "untouched";
    EXPECT_STREQ(FormatTimeText(buf, tv, c.type), c.text) << c.type;
  }
  for (int type : {-1, 4, 7}) {
    char buf[kTimeTextSize] = "untouched";
    EXPECT_EQ(FormatTimeText(buf, tv, type), buf);
    EXPECT_STREQ(buf, "untouched") << type;
  }
}

TEST_F(FixedZone, NowStringReadsTheProgramClock) {
  test::FakeClock clock(1796562425, 0);
  char buf[kTimeTextSize];
  EXPECT_STREQ(ClockTextNow(buf), "21:07:05");
}

TEST(LatencyDot, EachBandStartsWhereThePreviousEnds) {
  const struct {
    int ms;
    const char* dot;
  } cases[] = {{-1, console::kDotUnder25},    {24, console::kDotUnder25},   {25, console::kDotUnder50},
               {49, console::kDotUnder50},    {50, console::kDotUnder75},   {74, console::kDotUnder75},
               {75, console::kDotUnder100},   {99, console::kDotUnder100},  {100, console::kDotUnder150},
               {149, console::kDotUnder150},  {150, console::kDotUnder200}, {199, console::kDotUnder200},
               {200, console::kDotUnder300},  {299, console::kDotUnder300}, {300, console::kDotUnder400},
               {399, console::kDotUnder400},  {400, console::kDotFrom400},  {1000, console::kDotFrom400}};
  for (const auto& c : cases) EXPECT_STREQ(LatencyDot(c.ms), c.dot) << c.ms;
}

TEST(LatencyDot, PrintsTheExactSequences) {
  test::CapturedOutput output;
  PrintLatencyDot(24);
  PrintLatencyDot(25);
  PrintLatencyDot(1000);
  EXPECT_EQ(output.Out(), "\x1b[40;37;0m.\x1b[0m\x1b[40;32;1m.\x1b[0m\x1b[35m.\x1b[0m");
}

TEST(FeatureList, HasNineLinesEndingInNineDotsAndTheFailureMark) {
  test::CapturedOutput output;
  PrintFeatureList();
  const std::string text = output.Out();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.front(), '\n');
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 9u);
  EXPECT_NE(text.find("\n> Use npcap api to sniff UDP traffic. Only support wired connection and wireguard VPN.  "
                      "PS/XBOX users need a router/switch supporting port mirroring. \n"),
            std::string::npos);
  EXPECT_NE(text.find("\n> Every match will be logged in matchlog.csv file.\n"), std::string::npos);
  const std::string tail = std::string("failed") + console::kDotUnder25 + console::kDotUnder50 +
                           console::kDotUnder75 + console::kDotUnder100 + console::kDotUnder150 +
                           console::kDotUnder200 + console::kDotUnder300 + console::kDotUnder400 +
                           console::kDotFrom400 + console::kFailedProbeMark;
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(Language, FirstSetLocaleVariableDecides) {
  const struct {
    const char* all;
    const char* messages;
    const char* lang;
    bool chinese;
  } cases[] = {{nullptr, nullptr, "zh_CN.UTF-8", true},   {nullptr, nullptr, "zh_CN.GBK", true},
               {nullptr, nullptr, "zh_TW.UTF-8", false},  {nullptr, nullptr, "en_US.UTF-8", false},
               {"", "", "zh_CN.UTF-8", true},             {"C", nullptr, "zh_CN.UTF-8", false},
               {nullptr, "zh_CN.UTF-8", "en_US.UTF-8", true}, {nullptr, nullptr, nullptr, false}};
  for (const auto& c : cases) {
    auto put = [](const char* name, const char* value) {
      if (value != nullptr)
        setenv(name, value, 1);
      else
        unsetenv(name);
    };
    put("LC_ALL", c.all);
    put("LC_MESSAGES", c.messages);
    put("LANG", c.lang);
    EXPECT_EQ(SystemSpeaksChinese(), c.chinese) << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-")
                                            << " " << (c.lang ? c.lang : "-");
  }
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
}

}  // namespace
}  // namespace vantor
