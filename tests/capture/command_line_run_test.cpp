// The program's command line as the player types it: help, version, the adapter list, adapters by
// name, and the adapter number read exactly as before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/capture_file.h"
#include "support/program_run.h"

namespace vantor::test {
namespace {

// The adapter lines of -D: " 1:  lo  IP:127.0.0.1 ...".
std::vector<std::string> ListedAdapters(const std::string& workDir) {
  const ProgramRun run = RunMonitorProgram({"-D"}, workDir);
  std::vector<std::string> names;
  size_t at = 0;
  while ((at = run.out.find(":  ", at)) != std::string::npos) {
    at += 3;
    names.push_back(run.out.substr(at, run.out.find("  ", at) - at));
  }
  return names;
}

TEST(CommandLineRunTest, HelpAndVersion) {
  TempDir dir;
  const ProgramRun help = RunMonitorProgram({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("[options] [adapter-number]"), std::string::npos);
  EXPECT_NE(help.out.find("--read FILE"), std::string::npos);
  const ProgramRun version = RunMonitorProgram({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("VantorOpponent Ver. ", 0), 0u);
  EXPECT_EQ(version.out.find(__DATE__), 20u);  // the build date, as the start-up line shows it
}

TEST(CommandLineRunTest, MistakesEndWithStatusTwoAndAHint) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-x"}, {"-r"}, {"-i", "eth0", "-r", "a.pcap"}, {"--local", "1.2.3.4"}}) {
    const ProgramRun run = RunMonitorProgram(args, dir.path());
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_NE(run.err.find("--help' for the options"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(CommandLineRunTest, ListShowsQualifyingAdaptersWithTheirNames) {
  if (geteuid() != 0) GTEST_SKIP() << "opening adapters for the trial needs root";
  TempDir dir;
  const ProgramRun run = RunMonitorProgram({"-D"}, dir.path());
  EXPECT_EQ(run.status, 0);
  // Loopback has an IPv4 address and Ethernet framing: it always qualifies.
  EXPECT_NE(run.out.find("  lo  IP:127.0.0.1\t"), std::string::npos) << run.out;
  // "any" has no address of its own and never does.
  EXPECT_EQ(run.out.find("  any  "), std::string::npos);
}

TEST(CommandLineRunTest, AdapterByNameOrNumber) {
  if (geteuid() != 0) GTEST_SKIP() << "live capture needs root";
  TempDir dir;
  const std::vector<std::string> adapters = ListedAdapters(dir.path());
  size_t loNumber = 0;
  for (size_t i = 0; i < adapters.size(); ++i)
    if (adapters[i] == "lo") loNumber = i + 1;
  ASSERT_NE(loNumber, 0u);
  for (const std::string& choice : {std::string("lo"), std::to_string(loNumber)}) {
    // Loopback is captured for a moment; nothing is sent, and the program is ended after it.
    const ProgramRun run = RunMonitorProgram({"-i", choice}, dir.path(), 1500);
    EXPECT_TRUE(run.timedOut);
    EXPECT_NE(run.out.find("Select  No. " + std::to_string(loNumber) + " adapter  by parameter \n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Listening on (lo) /////"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Please enter the number"), std::string::npos);
  }

  const ProgramRun unknown = RunMonitorProgram({"-i", "no-such-adapter9"}, dir.path());
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("No adapter named no-such-adapter9; -D lists"), std::string::npos) << unknown.err;
  const ProgramRun unfit = RunMonitorProgram({"-i", "any"}, dir.path());
  EXPECT_EQ(unfit.status, 2);
  EXPECT_NE(unfit.err.find("Adapter any cannot carry the game's traffic"), std::string::npos) << unfit.err;
  const ProgramRun outOfRange = RunMonitorProgram({"-i", std::to_string(adapters.size() + 1)}, dir.path());
  EXPECT_EQ(outOfRange.status, 2);
}

TEST(CommandLineRunTest, AdapterNumberArgumentBehavesAsBefore) {
  if (geteuid() != 0) GTEST_SKIP() << "opening adapters for the trial needs root";
  TempDir dir;
  if (ListedAdapters(dir.path()).size() < 2) GTEST_SKIP() << "the argument is read only with two adapters or more";
  struct Case {
    std::vector<std::string> args;
    const char* says;
    int status;
  };
  const Case cases[] = {
      {{"12"}, "too many cards\n", 0},
      {{"x"}, "Select  No. 72 adapter  by parameter \n\n选择网卡编号超出范围.\n", 255},
      {{"0"}, "Select  No. 0 adapter  by parameter \n\n选择网卡编号超出范围.\n", 255},
      {{}, "Please enter the number to select adapter(1-", 255},  // end of input reads as no number
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunMonitorProgram(c.args, dir.path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, c.status) << c.says;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace vantor::test
