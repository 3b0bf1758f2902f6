// Colours and bells where they mean something: the --color rule, and the console text without them.
#include "platform/console_out.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/colors.h"
#include "support/captured_output.h"

namespace vantor::console {
namespace {

std::string Strip(std::string_view text) {
  std::string out(text.size(), '\0');
  out.resize(StripColour(text, out.data()));
  return out;
}

TEST(ConsoleColourTest, TheRuleForEachChoiceTerminalAndEnvironment) {
  struct Case {
    ColourChoice choice;
    bool terminal;
    const char* noColor;
    const char* term;
    bool shows;
  };
  const Case cases[] = {
      {ColourChoice::kAuto, true, nullptr, nullptr, true},
      {ColourChoice::kAuto, true, nullptr, "xterm-256color", true},
      {ColourChoice::kAuto, false, nullptr, "xterm", false},  // a pipe or a file
      {ColourChoice::kAuto, true, "1", "xterm", false},
      {ColourChoice::kAuto, true, "", "xterm", true},  // NO_COLOR counts only when it holds something
      {ColourChoice::kAuto, true, nullptr, "dumb", false},
      {ColourChoice::kAuto, true, nullptr, "dumber", true},
      {ColourChoice::kAlways, false, "1", "dumb", true},
      {ColourChoice::kNever, true, nullptr, "xterm", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.noColor ? c.noColor : "unset") + " " + (c.term ? c.term : "unset") + " " +
                 std::to_string(c.terminal) + " " + std::to_string(static_cast<int>(c.choice)));
    EXPECT_EQ(ShowsColour(c.choice, c.terminal, c.noColor, c.term), c.shows);
  }
}

TEST(ConsoleColourTest, StrippingTakesColoursAndBellsAndNothingElse) {
  struct Case {
    std::string text;
    std::string plain;
  };
  const Case cases[] = {
      {std::string("\a") + kYellowOnBlack + "*****Confirming*****" + kReset, "*****Confirming*****"},
      {std::string(kFailedProbeMark) + kDotUnder25 + kDotFrom400, "X.."},
      {std::string(" ") + kBold + "198.19.0.2" + kReset + ", ", " 198.19.0.2, "},
      {"\x1b[;;1m", ""},
      // Chinese UTF-8 between colours stays byte for byte.
      {std::string(kPeerPeerTag) + "点对点 匹配" + kReset + "\t丢包率10%", "点对点 匹配\t丢包率10%"},
      // Not colour sequences: kept as they are.
      {"\x1b[2J\x1b[H", "\x1b[2J\x1b[H"},
      {"\x1b[31", "\x1b[31"},
      {"\x1b", "\x1b"},
      {"a\x1bmb", "a\x1bmb"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Strip(c.text), c.plain) << c.text;
}

class ConsoleColourChoiceTest : public ::testing::Test {
 protected:
  // Every other test expects the texts as they are written.
  void TearDown() override { ChooseColour(ColourChoice::kAlways); }
};

TEST_F(ConsoleColourChoiceTest, TheWriterDropsColoursOnlyWhenTheyAreOff) {
  const std::string text = std::string("\a\n") + kServerTag + "(peer-server-peer)" + kReset + " 中文";
  test::CapturedOutput output;
  ChooseColour(ColourChoice::kNever);
  Print("%s", text.c_str());
  PrintErr("%s", text.c_str());
  EXPECT_EQ(output.Out(), "\n(peer-server-peer) 中文");
  EXPECT_EQ(output.Err(), "\n(peer-server-peer) 中文");
  output.Clear();
  ChooseColour(ColourChoice::kAlways);
  Print("%s", text.c_str());
  EXPECT_EQ(output.Out(), text);
}

TEST_F(ConsoleColourChoiceTest, ALongTextLosesItsColoursWhole) {
  std::string text;
  std::string plain;
  for (int i = 0; i < 2000; ++i) {
    text += std::string(kDotUnder50) + "\a";
    plain += ".";
  }
  test::CapturedOutput output;
  ChooseColour(ColourChoice::kNever);
  Write(Stream::Out, text);
  EXPECT_EQ(output.Out(), plain);
}

}  // namespace
}  // namespace vantor::console
