// Command line parsing: every option, its errors, and the adapter number read as it always was.
#include "app/options.h"
#include "match/match_tracker.h"
#include "net/local_addresses.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace vantor {
namespace {

CommandLine Parse(std::initializer_list<const char*> args) {
  std::vector<const char*> argv{"VantorOpponent"};
  argv.insert(argv.end(), args.begin(), args.end());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLineTest, AdapterNumberFormsKeepTheirMeaning) {
  struct Case {
    std::vector<const char*> args;
    bool hasArgument;
    std::string argument;
  };
  const Case cases[] = {
      {{}, false, ""},
      {{"3"}, true, "3"},
      {{"12"}, true, "12"},   // start-up says "too many cards"
      {{"x"}, true, "x"},     // start-up reads 72
      {{"0"}, true, "0"},
      {{""}, true, ""},
      {{"2", "7"}, true, "2"},  // only the first argument is read
      {{"2", "-D"}, true, "2"}, // nor are options after it
      {{"--", "-1"}, true, "-1"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"VantorOpponent"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(line.action, ProgramAction::kMonitor);
    EXPECT_EQ(line.hasAdapterArgument, c.hasArgument);
    EXPECT_EQ(line.adapterArgument, c.argument);
    EXPECT_TRUE(line.interfaceName.empty());
  }
}

TEST(CommandLineTest, SimpleOptions) {
  EXPECT_EQ(Parse({"-h"}).action, ProgramAction::kHelp);
  EXPECT_EQ(Parse({"--help"}).action, ProgramAction::kHelp);
  EXPECT_EQ(Parse({"--version"}).action, ProgramAction::kVersion);
  EXPECT_EQ(Parse({"-D"}).action, ProgramAction::kListAdapters);
  EXPECT_EQ(Parse({"--list-interfaces"}).action, ProgramAction::kListAdapters);
  // Help wins over whatever else is wrong on the line.
  EXPECT_EQ(Parse({"-i", "eth0", "-r", "f", "--help"}).action, ProgramAction::kHelp);
}

TEST(CommandLineTest, ValueOptionsInEveryForm) {
  for (auto args : {std::initializer_list<const char*>{"-i", "eth0"}, {"-ieth0"}, {"--interface", "eth0"},
                    {"--interface=eth0"}}) {
    const CommandLine line = Parse(args);
    EXPECT_EQ(line.action, ProgramAction::kMonitor);
    EXPECT_EQ(line.interfaceName, "eth0");
    EXPECT_FALSE(line.hasAdapterArgument);
  }
  for (auto args : {std::initializer_list<const char*>{"-r", "a.pcap"}, {"-ra.pcap"}, {"--read", "a.pcap"},
                    {"--read=a.pcap"}}) {
    const CommandLine line = Parse(args);
    EXPECT_EQ(line.action, ProgramAction::kReplay);
    EXPECT_EQ(line.captureFile, "a.pcap");
  }
  EXPECT_EQ(Parse({"--local", "198.18.7.1", "-r", "-"}).action, ProgramAction::kReplay);  // standard input
  const CommandLine line = Parse({"--local", "198.18.7.1", "-r", "a.pcap", "--local=fd00::1"});
  EXPECT_EQ(line.action, ProgramAction::kReplay);
  EXPECT_EQ(line.localAddresses, (std::vector<std::string>{"198.18.7.1", "fd00::1"}));
  for (auto args : {std::initializer_list<const char*>{"--json", "ev.jsonl", "-r", "a.pcap"},
                    {"-r", "a.pcap", "--json=ev.jsonl"}}) {
    const CommandLine json = Parse(args);
    EXPECT_EQ(json.action, ProgramAction::kReplay);
    EXPECT_EQ(json.jsonEvents, "ev.jsonl");
  }
  EXPECT_EQ(Parse({"--json", "-", "-i", "eth0"}).jsonEvents, "-");
}

TEST(CommandLineTest, MistakesAreUsageErrorsThatSayWhat) {
  struct Case {
    std::vector<const char*> args;
    const char* says;
  };
  const Case cases[] = {
      {{"-x"}, "unknown option -x"},
      {{"--interfaces", "eth0"}, "unknown option --interfaces"},
      {{"-1"}, "unknown option -1"},
      {{"-"}, "unknown option -"},
      {{"-i"}, "-i needs a value"},
      {{"--read"}, "--read needs a value"},
      {{"--read="}, "--read= needs a value"},
      {{"-r", "a.pcap", "--local"}, "--local needs a value"},
      {{"-r", "a.pcap", "--local", "host.example"}, "not an IPv4 or IPv6 address"},
      {{"-D", "--local", "198.18.7.1"}, "-D lists the adapters; it takes no --local"},
      {{"--report", "r.html", "--local", "198.18.7.1", "ev.jsonl"}, "--report makes a page from event files"},
      {{"-i", "eth1", "--local", "::1"}, "--local ::1: too short"},
      {{"-r", "a.pcap", "--local", "::1"}, "--local ::1: too short to tell the player's machine from others"},
      {{"-r", "a.pcap", "--local=0:0:0:0:0:0:0:1"}, "0:0:0:0:0:0:0:1: too short"},  // written ::1
      {{"-r", "a.pcap", "--local", "::ffff"}, "::ffff has 6, at least 7 are needed"},
      {{"-r", "a.pcap", "--local", "1::2:3"}, "too short"},
      {{"-r", "a.pcap", "-i", "eth0"}, "cannot be combined with -i"},
      {{"-i", "eth0", "2"}, "adapter number cannot be combined"},
      {{"-r", "a.pcap", "2"}, "adapter number cannot be combined"},
      {{"-D", "-i", "eth0"}, "-D lists the adapters"},
      {{"-D", "2"}, "-D lists the adapters"},
      {{"-r", "-"}, "needs the local addresses given with --local"},
      {{"--json"}, "--json needs a value"},
      {{"--json="}, "--json= needs a value"},
      {{"-D", "--json", "ev.jsonl"}, "-D lists the adapters; it writes no events"},
      {{"--no-scan=yes"}, "option --no-scan takes no value"},
      {{"--help=me"}, "option --help takes no value"},
      {{"--log"}, "option --log needs a value"},
      {{"--log="}, "option --log= needs a value"},
      {{"-w"}, "option -w needs a value"},
      {{"--write", ""}, "option --write needs a value"},
      {{"--color"}, "option --color needs a value"},
      {{"--color=sometimes"}, "--color sometimes: auto, always or never"},
      {{"--color", "2"}, "--color 2: auto, always or never"},  // the adapter number is not a colour
      {{"--colour=always"}, "unknown option --colour"},
      {{"-w", "a.pcap", "-r", "b.pcap"}, "-w records a live capture"},
      {{"-D", "-w", "a.pcap"}, "-w records a live capture"},
      {{"-D", "--log", "x.csv"}, "-D lists the adapters; it takes no --log"},
      {{"-D", "--no-scan"}, "-D lists the adapters; it takes no --log and no --no-scan"},
      {{"-Dx"}, "unknown option -x"},
      {{"-:"}, "unknown option -:"},
      {{"--html"}, "--html needs a value"},
      {{"-D", "--html", "r.html"}, "-D lists the adapters; it reports no match"},
      {{"-D", "--summary"}, "-D lists the adapters; it reports no match"},
      {{"--report", "r.html"}, "--report r.html needs at least one event file after it"},
      {{"--report"}, "--report needs a value"},
      {{"-r", "a.pcap", "--report", "r.html", "e.jsonl"}, "--report makes a page from event files"},
      {{"--summary", "--report", "r.html", "e.jsonl"}, "--report makes a page from event files"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"VantorOpponent"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    SCOPED_TRACE(c.says);
    EXPECT_EQ(line.action, ProgramAction::kUsageError);
    EXPECT_NE(line.error.find(c.says), std::string::npos) << line.error;
  }
}

TEST(CommandLineTest, ReportOptions) {
  const CommandLine live = Parse({"--html", "evening.html", "--summary", "2"});
  EXPECT_EQ(live.action, ProgramAction::kMonitor);
  EXPECT_EQ(live.htmlReport, "evening.html");
  EXPECT_TRUE(live.summary);
  EXPECT_EQ(live.adapterArgument, "2");

  const CommandLine file = Parse({"--html=night.html", "-r", "a.pcap"});
  EXPECT_EQ(file.action, ProgramAction::kReplay);
  EXPECT_EQ(file.htmlReport, "night.html");
  EXPECT_FALSE(file.summary);

  // Every argument after the page is an event file, also one that looks like an option or a number.
  const CommandLine report = Parse({"--report", "week.html", "mon.jsonl", "2", "-r"});
  EXPECT_EQ(report.action, ProgramAction::kReport);
  EXPECT_EQ(report.reportPage, "week.html");
  EXPECT_EQ(report.reportEvents, (std::vector<std::string>{"mon.jsonl", "2", "-r"}));
  EXPECT_FALSE(report.hasAdapterArgument);
}

TEST(CommandLineTest, LocalAddressesUpToWhatTheListHolds) {
  for (const size_t count : {size_t{1}, kMostLocalAddresses, kMostLocalAddresses + 1, kMostLocalAddresses + 50}) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < count; ++i)
      texts.push_back("198.18." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
    std::vector<const char*> argv{"VantorOpponent", "-r", "a.pcap"};
    for (const std::string& text : texts) argv.insert(argv.end(), {"--local", text.c_str()});
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    SCOPED_TRACE(count);
    if (count <= kMostLocalAddresses) {
      EXPECT_EQ(line.action, ProgramAction::kReplay);
      EXPECT_EQ(line.localAddresses, texts);
    } else {
      EXPECT_EQ(line.action, ProgramAction::kUsageError);
      EXPECT_NE(line.error.find("--local given more than 150 times; the list of local addresses holds 150"),
                std::string::npos)
          << line.error;
    }
  }
  // The shortest texts that still keep enough of themselves for the local test.
  for (const char* text : {"0.0.0.0", "fe80::1", "::ffff:1.2.3.4"})
    EXPECT_EQ(Parse({"-r", "a.pcap", "--local", text}).action, ProgramAction::kReplay) << text;
}

// --local names the player's addresses for a live capture as for a file: on its own, with -i (a mirrored
// port's adapter without an IPv4 address), with the adapter number, beside the live outputs.
TEST(CommandLineTest, LocalAddressesAreTakenLiveAsWithAFile) {
  struct Case {
    std::vector<const char*> args;
    ProgramAction action;
    std::vector<std::string> local;
  };
  const Case cases[] = {
      {{"--local", "198.18.7.10"}, ProgramAction::kMonitor, {"198.18.7.10"}},
      {{"-i", "eth1", "--local", "198.18.7.10", "--local=fd00:18::10"}, ProgramAction::kMonitor,
       {"198.18.7.10", "fd00:18::10"}},
      {{"--local", "192.168.1.20", "2"}, ProgramAction::kMonitor, {"192.168.1.20"}},
      {{"--local", "192.168.1.20", "-w", "a.pcap", "--serve", "8080", "-i", "br0"}, ProgramAction::kMonitor,
       {"192.168.1.20"}},
      {{"-i", "eth1"}, ProgramAction::kMonitor, {}},
      {{"-r", "a.pcap", "--local", "192.168.1.20"}, ProgramAction::kReplay, {"192.168.1.20"}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"VantorOpponent"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    SCOPED_TRACE(c.args[0] + std::string(" ") + c.args[1] + " ...");
    EXPECT_EQ(line.action, c.action) << line.error;
    EXPECT_EQ(line.localAddresses, c.local);
  }
}

TEST(CommandLineTest, UsageNamesEveryOptionAndTheAdapterNumber) {
  const std::string usage = UsageText("VantorOpponent");
  for (const char* word : {"adapter-number", "-D", "--list-interfaces", "-i", "--interface", "-r", "--read",
                           "--local", "-h", "--help", "--version", "--no-scan", "--log FILE", "-w, --write FILE",
                           "--color=WHEN", "--json FILE", "--html", "--summary", "--report"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
}

// -Z only where there is root to give up; the event fields' page where the player's copy has it: the zip
// holds events.md beside the program.
TEST(CommandLineTest, UsageOffersWhatThisSystemHasAndNamesItsOwnFiles) {
  const std::string usage = UsageText("VantorOpponent");
#ifdef _WIN32
  EXPECT_EQ(usage.find("-Z"), std::string::npos) << usage;
  EXPECT_EQ(usage.find("root"), std::string::npos) << usage;
  EXPECT_NE(usage.find("are described in events.md); - writes them"), std::string::npos) << usage;
  EXPECT_EQ(usage.find("docs/"), std::string::npos) << usage;
#else
  EXPECT_NE(usage.find("-Z, --relinquish-privileges USER"), std::string::npos) << usage;
  EXPECT_NE(usage.find("are described in docs/events.md); - writes them"), std::string::npos) << usage;
#endif
}

// Every status the program ends with, as the manual page lists them: 3 was missing.
TEST(CommandLineTest, UsageListsEveryExitStatus) {
  const std::string usage = UsageText("VantorOpponent");
  const size_t list = usage.find("Exit status: ");
  ASSERT_NE(list, std::string::npos);
  const std::string statuses = usage.substr(list);
  for (const char* status : {" 0 done", " 1 capture library", " 2 bad command line", " 3 a file", " 255 start-up"})
    EXPECT_NE(statuses.find(status), std::string::npos) << status << " in " << statuses;
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

#ifdef _WIN32
// Windows has no root to give up: -Z in every form is a usage error that says so.
TEST(CommandLineTest, UserToRunAsHasNoMeaningOnWindows) {
  for (auto args : {std::initializer_list<const char*>{"-Z", "player"}, {"-Zplayer"},
                    {"--relinquish-privileges", "player"}, {"-r", "match.pcap", "-Z", "player"}}) {
    const CommandLine line = Parse(args);
    EXPECT_EQ(line.action, ProgramAction::kUsageError);
    EXPECT_EQ(line.error, "-Z has no meaning on Windows: there is no root to give up (Npcap decides who may capture)");
  }
}
#else
TEST(CommandLineTest, UserToRunAsInEveryFormWithLiveCaptureOrFile) {
  for (auto args : {std::initializer_list<const char*>{"-Z", "player"}, {"-Zplayer"},
                    {"--relinquish-privileges", "player"}, {"--relinquish-privileges=player"}}) {
    const CommandLine line = Parse(args);
    EXPECT_EQ(line.action, ProgramAction::kMonitor);
    EXPECT_EQ(line.dropUser, "player");
  }
  const CommandLine replay = Parse({"-Z", "player", "-r", "match.pcap", "2"});
  EXPECT_EQ(replay.action, ProgramAction::kUsageError);  // the adapter number does not go with -r
  const CommandLine file = Parse({"-r", "match.pcap", "-Z", "player"});
  EXPECT_EQ(file.action, ProgramAction::kReplay);
  EXPECT_EQ(file.dropUser, "player");
  const CommandLine live = Parse({"-Z", "player", "2"});
  EXPECT_EQ(live.dropUser, "player");
  EXPECT_EQ(live.adapterArgument, "2");
  EXPECT_EQ(Parse({"-Z"}).action, ProgramAction::kUsageError);
  EXPECT_EQ(Parse({"-Z"}).error, "option -Z needs a value");
  EXPECT_EQ(Parse({"--relinquish-privileges="}).action, ProgramAction::kUsageError);
}
#endif

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

TEST(CommandLineTest, NewOptionsInEveryFormWithTheRunsTheyBelongTo) {
  struct Case {
    std::vector<const char*> args;
    ProgramAction action;
    bool noScan;
    std::string log;
    std::string recording;
    console::ColourChoice colour;
  };
  using console::ColourChoice;
  const Case cases[] = {
      {{}, ProgramAction::kMonitor, false, "", "", ColourChoice::kAuto},
      {{"--no-scan"}, ProgramAction::kMonitor, true, "", "", ColourChoice::kAuto},
      {{"--log", "evening.csv"}, ProgramAction::kMonitor, false, "evening.csv", "", ColourChoice::kAuto},
      {{"--log=logs/m.csv", "-r", "a.pcap"}, ProgramAction::kReplay, false, "logs/m.csv", "", ColourChoice::kAuto},
      {{"-w", "e.pcap"}, ProgramAction::kMonitor, false, "", "e.pcap", ColourChoice::kAuto},
      {{"-we.pcap", "-i", "eth0"}, ProgramAction::kMonitor, false, "", "e.pcap", ColourChoice::kAuto},
      {{"--write", "e.pcap"}, ProgramAction::kMonitor, false, "", "e.pcap", ColourChoice::kAuto},
      {{"--write=e.pcap", "2"}, ProgramAction::kMonitor, false, "", "e.pcap", ColourChoice::kAuto},
      {{"--color=always"}, ProgramAction::kMonitor, false, "", "", ColourChoice::kAlways},
      {{"--color", "never", "-r", "a.pcap"}, ProgramAction::kReplay, false, "", "", ColourChoice::kNever},
      {{"--color=never", "--color=auto"}, ProgramAction::kMonitor, false, "", "", ColourChoice::kAuto},  // last wins
      {{"--color=always", "-D"}, ProgramAction::kListAdapters, false, "", "", ColourChoice::kAlways},
      {{"--no-scan", "-r", "a.pcap"}, ProgramAction::kReplay, true, "", "", ColourChoice::kAuto},
      // Everything after the adapter number is left alone, new options too.
      {{"3", "--no-scan", "--log", "x"}, ProgramAction::kMonitor, false, "", "", ColourChoice::kAuto},
      // getopt_long's unique abbreviations of long options.
      {{"--no-s", "--wr", "e.pcap"}, ProgramAction::kMonitor, true, "", "e.pcap", ColourChoice::kAuto},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"VantorOpponent"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    std::string trace;
    for (const char* arg : c.args) trace += std::string(arg) + " ";
    SCOPED_TRACE(trace);
    EXPECT_EQ(line.action, c.action) << line.error;
    EXPECT_EQ(line.noScan, c.noScan);
    EXPECT_EQ(line.matchLog, c.log);
    EXPECT_EQ(line.recording, c.recording);
    EXPECT_EQ(line.colour, c.colour);
  }
}

// getopt keeps its position between calls: each parse starts afresh, so one line's options never leak
// into the next, and the words of argv are neither reordered nor changed.
TEST(CommandLineTest, EachParseStartsAfreshAndLeavesArgvAlone) {
  const char* first[] = {"VantorOpponent", "-Dx", nullptr};
  EXPECT_EQ(ParseCommandLine(2, first).action, ProgramAction::kUsageError);  // stops inside "-Dx"
  const char* second[] = {"VantorOpponent", "-i", "eth0", "7", "-r", nullptr};
  const CommandLine line = ParseCommandLine(5, second);
  EXPECT_EQ(line.action, ProgramAction::kUsageError);  // the adapter number goes with neither -i nor -r
  const CommandLine again = ParseCommandLine(3, second);
  EXPECT_EQ(again.action, ProgramAction::kMonitor);
  EXPECT_EQ(again.interfaceName, "eth0");
  EXPECT_STREQ(second[1], "-i");
  EXPECT_STREQ(second[3], "7");
  EXPECT_STREQ(second[4], "-r");
}

}  // namespace
}  // namespace vantor
