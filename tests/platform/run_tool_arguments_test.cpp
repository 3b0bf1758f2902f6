// Starting a helper program on any system: each argument arrives whole and alone, the tool runs in its
// folder, the first line comes back ending as on Linux, and tools started together run side by side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "location/tool_folder.h"
#include "platform/clock.h"
#include "platform/run_tool.h"

namespace vantor::platform {
namespace {

using test::NoChildLeft;
using test::ToolFolder;

// Texts that a shell, or a command line quoted carelessly, would split, expand or change.
TEST(RunToolArguments, EachArrivesWholeAndAlone) {
  const std::vector<std::string> arguments = {
      "a b",          "tab\there",     "x\" \"y",     "ends in a backslash\\", "two at the end\\\\",
      "\\\"escaped",  "back\\\\\"slash", "& echo hi", "| more",                "%PATH%",
      "$(id)",        "",
  };
  ToolFolder tools;
  tools.AddRecordingTool("records", "Tokyo");
  for (const std::string& argument : arguments) {
    char line[64];
    EXPECT_EQ(RunToolFirstLine(tools.Path().c_str(), "records", argument.c_str(), line, sizeof line, 3000),
              ToolRunResult::kFinished);
    EXPECT_STREQ(line, "Tokyo\n");
  }
  const auto calls = tools.Calls();
  ASSERT_EQ(calls.size(), arguments.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(arguments[i]);
    EXPECT_EQ(calls[i].argc, 1);
    EXPECT_EQ(calls[i].argument, arguments[i]);
    EXPECT_EQ(calls[i].argv0, tools.Program("records"));
    EXPECT_EQ(calls[i].workDir, std::filesystem::canonical(tools.Path()).string());
  }
  EXPECT_TRUE(NoChildLeft());
}

TEST(RunToolArguments, TheFirstLineEndsAsOnLinux) {
  struct LineCase {
    const char* label;
    std::string output;
    std::string line;
  };
  const LineCase cases[] = {
      {"Linux line end", "Osaka\nsecond\n", "Osaka\n"},
#if defined(_WIN32)
      {"Windows line end", "Osaka\r\nsecond\r\n", "Osaka\n"},
#else
      {"Windows line end, kept as it came", "Osaka\r\nsecond\r\n", "Osaka\r\n"},
#endif
      {"a carriage return inside stays", "Os\raka\n", "Os\raka\n"},
      {"no line end", "Kobe", "Kobe"},
  };
  ToolFolder tools;
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.label);
    tools.AddPrintingTool("prints", c.output);
    char line[64] = "stale";
    EXPECT_EQ(RunToolFirstLine(tools.Path().c_str(), "prints", "x", line, sizeof line, 3000),
              ToolRunResult::kFinished);
    EXPECT_EQ(std::string(line), c.line);
  }
  EXPECT_TRUE(NoChildLeft());
}

TEST(RunToolArguments, ToolsStartedTogetherAnswerInTurn) {
  ToolFolder tools;
  tools.AddRecordingTool("first", "Tokyo");
  tools.AddRecordingTool("second", "Osaka");
  StartedTool first(tools.Path().c_str(), "first", "198.19.0.1", 3000);
  StartedTool second(tools.Path().c_str(), "second", "198.19.0.2", 3000);
  char line[64];
  EXPECT_EQ(second.FirstLine(line, sizeof line), ToolRunResult::kFinished);
  EXPECT_STREQ(line, "Osaka\n");
  EXPECT_EQ(first.FirstLine(line, sizeof line), ToolRunResult::kFinished);
  EXPECT_STREQ(line, "Tokyo\n");
  EXPECT_EQ(tools.CalledNames().size(), 2u);
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
}  // namespace vantor::platform
