// The command line as the player types it: help, version and mistakes (adapter options: tests/live).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/capture_file.h"
#include "support/program_run.h"

namespace vantor::test {
namespace {

TEST(CommandLineRunTest, HelpAndVersion) {
  TempDir dir;
  const ProgramRun help = RunMonitorProgram({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("[options] [adapter-number]"), std::string::npos);
  EXPECT_NE(help.out.find("--read FILE"), std::string::npos);
  for (const char* option : {"--no-scan", "--log FILE", "--write FILE", "--color=WHEN"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  const ProgramRun version = RunMonitorProgram({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  // The version, the commit when the build knew it, then the build date and time as the start-up line
  // shows them (the program may be built on another day than this test).
  EXPECT_TRUE(std::regex_match(version.out, std::regex(R"(VantorOpponent [0-9]+\.[0-9]+\.[0-9]+( \(git [^)\n]+\))?\n)"
                                                       R"(Ver\. [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\n)")))
      << version.out;
}

// "-r a.pcap" and count --local options.
std::vector<std::string> ManyLocalAddresses(int count) {
  std::vector<std::string> args{"-r", "a.pcap"};
  for (int i = 0; i < count; ++i) args.insert(args.end(), {"--local", "198.18.0." + std::to_string(i % 250 + 1)});
  return args;
}

TEST(CommandLineRunTest, MistakesEndWithStatusTwoAndAHint) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-x"}, {"-r"}, {"-i", "eth0", "-r", "a.pcap"}, {"--local", "1.2.3.4"},
        {"--local", "::1", "-r", "a.pcap"}, ManyLocalAddresses(151), {"--color=rainbow"}, {"-w", "a.pcap", "-D"},
        {"--no-scan=1"}}) {
    const ProgramRun run = RunMonitorProgram(args, dir.path());
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_NE(run.err.find("--help' for the options"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace vantor::test
