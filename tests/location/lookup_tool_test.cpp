// Running one location tool: how it is started, what of its output is kept, and how it is ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "location/lookup_tool.h"
#include "location/tool_folder.h"
#include "platform/clock.h"

namespace vantor {
namespace {

using test::NoChildLeft;
using test::ToolFolder;

std::string RunTool(const ToolFolder& tools, const char* name, const char* address = "198.19.0.7") {
  char out[kLookupTextSize];
  std::memset(out, 'z', sizeof out);  // a stale text must not survive a failed run
  out[sizeof out - 1] = '\0';
  RunLookupTool(tools.Path().c_str(), name, address, out, sizeof out);
  return out;
}

struct CleaningCase {
  const char* label;
  std::string output;
  std::string expected;
};

TEST(LookupTool, KeepsTheCleanedFirstLine) {
  const std::string kR = "\xEF\xBF\xBD";  // U+FFFD
  ToolFolder tools;
  const CleaningCase cases[] = {
      {"quotes and commas go", "\"Tokyo\",\"Japan\"\n", "TokyoJapan"},
      {"adjacent ones too", "\"\",,\"Osaka\",,\"\"\n", "Osaka"},
      {"inside words", "Hong\"Kong,SAR\n", "HongKongSAR"},
      {"only the first line", "Singapore\nsecond, \"line\"\n", "Singapore"},
      {"iparea on a later line does not count", "Oregon\niparea\n", "Oregon"},
      {"iparea anywhere empties", "Tokyo (iparea data)\n", ""},
      {"no newline at the end", "Changhua", "Changhua"},
      {"blank first line", "\nTokyo\n", ""},
      {"nothing", "", ""},
      {"long line cut to 1023", std::string(2000, 'x') + "\n", std::string(1023, 'x')},
      {"cut before cleaning", "\"" + std::string(1030, 'y'), std::string(1022, 'y')},
      {"iparea past the cut is never seen", std::string(1023, 'w') + "iparea\n", std::string(1023, 'w')},
      // A control or a direction mark would colour or turn the console line, the log and the page.
      {"C1 controls and direction marks", "Tokyo\xC2\x9B" "31m\xC2\x80\xC2\x9F\xE2\x80\xAE" "exe.\xE2\x81\xA6\xEF\xBB\xBF\n",
       "Tokyo" + kR + "31m" + kR + kR + kR + "exe." + kR + kR},
      {"C0 controls and DEL, the tab kept", "To\tkyo\x1b[31m\r\x7f\n", "To\tkyo" + kR + "[31m" + kR + kR},
      {"bytes that are not UTF-8", "Os\xFF" "aka\xE4\xB8\n", "Os" + kR + "aka" + kR + kR},
      {"Chinese stays as it is", "日本 东京都\n", "日本 东京都"},
      {"a replacement that would not fit is left out", std::string(1021, 'v') + "\x1b\n", std::string(1021, 'v')},
  };
  for (const CleaningCase& c : cases) {
    SCOPED_TRACE(c.label);
    tools.AddPrintingTool("iparea_Tallowen", c.output);
    EXPECT_EQ(RunTool(tools, kToolTallowen), c.expected);
  }
  EXPECT_TRUE(NoChildLeft());
}

TEST(LookupTool, StartsTheToolInItsFolderWithTheAddressAsItsOnlyArgument) {
  ToolFolder tools;
  tools.AddRecordingTool("iparea_ipv6", "Tokyo");
  const std::string marker = "pwned";
  const std::string addresses[] = {
      "1.2.3.4;touch " + marker, "$(touch " + marker + ")", "`touch " + marker + "`", "$(id)",
      "1.2.3.4 && touch " + marker, "a b|c>d<e", "'\"*?\\",
  };
  for (const std::string& address : addresses) {
    EXPECT_EQ(RunTool(tools, kToolIpv6, address.c_str()), "Tokyo");
  }
  const auto calls = tools.Calls();
  ASSERT_EQ(calls.size(), std::size(addresses));
  const std::string folder = std::filesystem::canonical(tools.Path()).string();
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(addresses[i]);
    EXPECT_EQ(calls[i].argc, 1);
    EXPECT_EQ(calls[i].argument, addresses[i]);
    EXPECT_EQ(calls[i].workDir, folder);
    EXPECT_EQ(calls[i].argv0, tools.File("iparea_ipv6"));
  }
  // A shell would have run "touch" in the tool folder (its working directory) or in ours.
  EXPECT_FALSE(std::filesystem::exists(tools.File(marker)));
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_TRUE(NoChildLeft());
}

TEST(LookupTool, FolderRelativeToOurWorkingDirectory) {
  ToolFolder tools;
  tools.AddRecordingTool("iparea_Tallowen", "Osaka");
  const auto ourDir = std::filesystem::current_path();
  std::filesystem::current_path(tools.Base());
  char out[kLookupTextSize] = "";
  RunLookupTool("iparea", kToolTallowen, "198.19.0.9", out, sizeof out);
  std::filesystem::current_path(ourDir);
  EXPECT_STREQ(out, "Osaka");
  ASSERT_EQ(tools.Calls().size(), 1u);
  EXPECT_EQ(tools.Calls()[0].workDir, std::filesystem::canonical(tools.Path()).string());
}

TEST(LookupTool, ToolThatCannotRunOrSaysNothingGivesEmptyText) {
  ToolFolder tools;
  struct FailCase {
    const char* label;
    const char* content;  // nullptr: no tool at all
    mode_t mode;
  };
  const FailCase cases[] = {
      {"missing", nullptr, 0755},
      {"not executable", "#!/bin/sh\necho Tokyo\n", 0644},
      {"missing interpreter", "#!/nonexistent/sh\necho Tokyo\n", 0755},
      {"prints nothing", "#!/bin/sh\nexit 0\n", 0755},
      {"prints nothing and fails", "#!/bin/sh\nexit 3\n", 0755},
      {"prints only to stderr", "#!/bin/sh\necho Tokyo >&2\n", 0755},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(tools.File("iparea_Corvane"));
    if (c.content != nullptr) tools.AddProgram("iparea_Corvane", c.content, c.mode);
    EXPECT_EQ(RunTool(tools, kToolCorvane), "");
    EXPECT_TRUE(NoChildLeft());
  }
  char out[kLookupTextSize] = "stale";
  RunLookupTool((tools.Base() + "/no such folder").c_str(), kToolCorvane, "198.19.0.7", out, sizeof out);
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(NoChildLeft());
}

TEST(LookupTool, SlowToolWithinTheLimitIsHeard) {
  ToolFolder tools;
  tools.AddTool("iparea_Tallowen", "sleep 1\necho Changhua\n");
  EXPECT_EQ(RunTool(tools, kToolTallowen), "Changhua");
  EXPECT_TRUE(NoChildLeft());
}

// The process with the given pid number is gone, or only a zombie awaiting its new parent.
bool ProcessEnded(const std::string& pidText) {
  const std::string stat = "/proc/" + pidText + "/stat";
  for (int tries = 0; tries < 100; ++tries) {
    std::ifstream in(stat);
    std::string line;
    if (!std::getline(in, line)) return true;
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    usleep(10 * 1000);
  }
  return false;
}

TEST(LookupTool, ToolThatDoesNotFinishIsEndedWithinTheLimit) {
  ToolFolder tools;
  const std::string pidFile = ToolFolder::Quoted(tools.Base() + "/pid");
  struct HangCase {
    const char* label;
    std::string body;
  };
  const HangCase cases[] = {
      // Its child keeps the pipe open: only the time limit on reading ends the wait.
      {"silent, pipe held by a child", "sleep 30 &\necho $! > " + pidFile + "\nwait\n"},
      {"answers, then hangs", "echo $$ > " + pidFile + "\necho Tokyo\nexec sleep 30\n"},
  };
  for (const HangCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(tools.Base() + "/pid");
    tools.AddTool("iparea_Tallowen", c.body);
    const int64_t started = platform::MonotonicMs();
    EXPECT_EQ(RunTool(tools, kToolTallowen), "");
    const int64_t elapsed = platform::MonotonicMs() - started;
    EXPECT_GE(elapsed, kLookupToolLimitMs - 500);
    EXPECT_LT(elapsed, 4000);
    EXPECT_TRUE(NoChildLeft());
    std::ifstream in(tools.Base() + "/pid");
    std::string pid;
    ASSERT_TRUE(std::getline(in, pid));
    EXPECT_TRUE(ProcessEnded(pid)) << "process " << pid << " still runs";
  }
}

TEST(LookupToolFolder, BesideTheExecutableUnlessSet) {
  char folder[4096];
  SetLookupToolFolder("/opt/elsewhere/iparea");
  EXPECT_STREQ(LookupToolFolder(folder, sizeof folder), "/opt/elsewhere/iparea");
  SetLookupToolFolder(nullptr);
  const auto beside = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "iparea";
  EXPECT_EQ(std::string(LookupToolFolder(folder, sizeof folder)), beside.string());
  // Too small a buffer gives no folder rather than the name of another one.
  char small[8] = "stale";
  EXPECT_STREQ(LookupToolFolder(small, sizeof small), "");
}

}  // namespace
}  // namespace vantor
