// Starting a helper program: how each way a run can end is reported, and what of its output is kept.
#include "platform/run_tool.h"

#include <gtest/gtest.h>

#include <string>

#include "location/tool_folder.h"

namespace vantor::platform {
namespace {

using test::NoChildLeft;
using test::ToolFolder;

struct RunCase {
  const char* label;
  const char* tool;  // started from the folder; "absent" is never written
  std::string body;
  int limitMs;
  ToolRunResult result;
  const char* line;
};

TEST(RunTool, ReportsHowTheRunEnded) {
  const RunCase cases[] = {
      {"answers", "answers", "echo Tokyo\n", 3000, ToolRunResult::kFinished, "Tokyo\n"},
      {"absent", "absent", "", 3000, ToolRunResult::kNotStarted, ""},
      {"hangs", "hangs", "exec sleep 30\n", 200, ToolRunResult::kTimedOut, ""},
      {"fails silently", "fails", "exit 1\n", 3000, ToolRunResult::kFinished, ""},
      // Where the start cannot report a missing program (qemu-user), the child ends with 127 instead.
      {"silent exit 127 is a failed start", "gone", "exec ./absent\n", 3000, ToolRunResult::kNotStarted, ""},
      {"exit 127 after printing", "printed", "echo Osaka\nexit 127\n", 3000, ToolRunResult::kFinished,
       "Osaka\n"},
      {"exit 127 after printing no newline", "partial", "printf Kobe\nexit 127\n", 3000,
       ToolRunResult::kFinished, "Kobe"},
  };
  ToolFolder tools;
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.label);
    if (!c.body.empty()) tools.AddTool(c.tool, c.body);
    char line[16] = "stale";
    EXPECT_EQ(RunToolFirstLine(tools.Path().c_str(), c.tool, "x", line, sizeof line, c.limitMs), c.result);
    EXPECT_STREQ(line, c.line);
  }
  EXPECT_TRUE(NoChildLeft());
}

// A tool started for an answer that is then not wanted (the lookup gave up) is ended and reaped with its
// process group; a tool read once has nothing more to give.
TEST(RunTool, AStartedToolIsReadOnceOrEnded) {
  ToolFolder tools;
  tools.AddTool("hangs", "sleep 30 &\nexec sleep 30\n");
  tools.AddTool("answers", "echo Tokyo\n");
  { StartedTool unread(tools.Path().c_str(), "hangs", "x", 3000); }
  EXPECT_TRUE(NoChildLeft());
  StartedTool run(tools.Path().c_str(), "answers", "x", 3000);
  char line[64];
  EXPECT_EQ(run.FirstLine(line, sizeof line), ToolRunResult::kFinished);
  EXPECT_STREQ(line, "Tokyo\n");
  EXPECT_EQ(run.FirstLine(line, sizeof line), ToolRunResult::kNotStarted);
  EXPECT_STREQ(line, "");
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
}  // namespace vantor::platform
