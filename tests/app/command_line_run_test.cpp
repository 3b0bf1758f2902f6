// The command line as the player types it: help, version and mistakes (adapter options: tests/live).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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
       {std::vector<std::string>{"-x"}, {"-r"}, {"-i", "eth0", "-r", "a.pcap"}, {"-D", "--local", "1.2.3.4"},
        {"--local", "::1", "-r", "a.pcap"}, ManyLocalAddresses(151), {"--color=rainbow"}, {"-w", "a.pcap", "-D"},
        {"--no-scan=1"}}) {
    const ProgramRun run = RunMonitorProgram(args, dir.path());
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_NE(run.err.find("--help' for the options"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// A name on the command line is any bytes the shell passed on: escape sequences in it would retitle the
// terminal or clear it, once printed. Every message that names a file, an adapter or a word the player typed
// shows such a character as U+FFFD instead.
TEST(CommandLineRunTest, NamesFromTheCommandLineReachTheConsoleWithoutTheirEscapes) {
  TempDir dir;
  const std::string evil = "evil\x1b]2;TITLE\a\x1b[2J";
  const std::string shown = "evil\xEF\xBF\xBD]2;TITLE\xEF\xBF\xBD\xEF\xBF\xBD[2J";
  const std::filesystem::path golden = std::filesystem::path(__FILE__).parent_path() / "../data/golden/matches.pcap";
  std::filesystem::copy_file(golden, FileIn(dir, "matches.pcap"));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* message;  // where the name shows
  };
  std::vector<Case> cases = {
      {"a file that is not there", {"-r", evil + "-gone.pcap"}, 2, "Cannot read the capture file "},
      {"a log that cannot be written", {"--log", evil + "/none/log.csv", "-r", "matches.pcap"}, 2,
       "Unable to write the match log to "},
      {"events that cannot be written", {"--json", evil + "/none/ev.jsonl", "-r", "matches.pcap"}, 2,
       "Unable to write the events to "},
      {"an event file that is not there", {"--report", "week.html", evil + ".jsonl"}, 2,
       "Unable to read the event file "},
      {"a page that cannot be written", {"--report", evil + "/none/week.html", "ev.jsonl"}, 3,
       "Unable to write the report "},
      {"a mistake", {"--color=" + evil}, 2, "--color "},
  };
#if !defined(_WIN32)
  // Only Linux lets a file's name hold control characters; under wine no capture library lists adapters.
  std::filesystem::copy_file(golden, FileIn(dir, evil + ".pcap"));
  cases.push_back({"a file analysed", {"-r", evil + ".pcap"}, 0, "Analysed "});
  cases.push_back({"an adapter that is not there", {"-i", evil}, 2, "adapter"});
#endif
  { std::ofstream(FileIn(dir, "ev.jsonl")) << ""; }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramSetting setting;
    setting.colourAlways = false;
    const ProgramRun run = RunMonitorProgram(c.args, dir.path(), 30000, setting);
    ASSERT_TRUE(run.finished);
    // Under an emulator that lacks the adapters' ioctls the list of adapters cannot be made, so the name
    // never comes to be looked up.
    if (run.err.find("Error in pcap_findalldevs") != std::string::npos) continue;
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::string all = run.out + run.err;
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << all;
    EXPECT_EQ(all.find('\a'), std::string::npos) << all;
    EXPECT_NE(all.find(shown), std::string::npos) << all;
    EXPECT_NE(all.find(c.message), std::string::npos) << all;
  }
}

}  // namespace
}  // namespace vantor::test

namespace vantor::test {
namespace {

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A run refused at start leaves every output as it found it: an existing file untouched, none made. Here
// the file to analyse is no capture, which is found only once the file is read; the outputs come after.
TEST(CommandLineRunTest, ARefusedRunLeavesTheOutputsAsTheyWere) {
  TempDir dir;
  const std::string events = FileIn(dir, "evening.jsonl");
  const std::string log = FileIn(dir, "evening.csv");
  const std::string earlier = "{\"type\":\"an earlier evening\"}\n";
  for (const std::string& existing : {events, log}) {
    SCOPED_TRACE(existing);
    const std::string other = existing == events ? log : events;
    WriteText(existing, earlier);
    std::remove(other.c_str());
    WriteText(FileIn(dir, "notes.txt"), "no capture at all\n");
    const ProgramRun run = RunMonitorProgram({"--json", events, "--log", log, "-r", "notes.txt"}, dir.path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("Cannot read the capture file notes.txt"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(existing), earlier);
    EXPECT_FALSE(std::filesystem::exists(other)) << "the refused run made " << other;
  }
}

}  // namespace
}  // namespace vantor::test
