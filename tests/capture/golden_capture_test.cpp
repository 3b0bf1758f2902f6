// The golden capture gives exactly its checked-in output and match log (regenerate.sh rewrites them).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/spreadsheet_file.h"
#include "support/capture_file.h"
#include "support/event_schema.h"
#ifndef _WIN32
#include "support/file_size_limit.h"
#endif
#include "support/program_run.h"

namespace vantor::test {
namespace {

const std::filesystem::path kGolden = std::filesystem::path(__FILE__).parent_path() / "../data/golden";

std::string Golden(const char* name) { return ReadWholeFile((kGolden / name).string()); }

// The expected log as a new one is written here: on Windows after the mark that tells Excel it is UTF-8.
std::string GoldenLog() { return platform::kNewSpreadsheetFileStart + Golden("expected_matchlog.csv"); }

// Two relayed matches (one logged, one cancelled), a peer-to-peer match and a speed test, made by the
// traffic tool. After an intended change of the texts, tests/data/golden/regenerate.sh rewrites the
// expected files.
TEST(GoldenCaptureTest, OutputAndMatchLogAreExactlyAsRecorded) {
  TempDir dir;
  std::filesystem::copy_file(kGolden / "matches.pcap", FileIn(dir, "matches.pcap"));

  const auto start = std::chrono::steady_clock::now();
  const ProgramRun run = RunMonitorProgram({"-r", "matches.pcap"}, dir.path());
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("analysis_ms", static_cast<int>(ms));

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, Golden("expected_errors.txt"));
  // Standard error holds the analysis's findings alone.
  EXPECT_EQ(run.out, ReadWholeFile((kGolden / "expected_output.txt").string()))
      << "if the change was intended, run tests/data/golden/regenerate.sh";
  EXPECT_EQ(ReadWholeFile(FileIn(dir, "matchlog.csv")), GoldenLog())
      << "if the change was intended, run tests/data/golden/regenerate.sh";
}

// A player whose system speaks Chinese gets the same findings, byte for byte: the analysis of a file asks
// nothing, and its texts are the recorded ones in every language.
TEST(GoldenCaptureTest, TheRecordIsTheSameInChinese) {
  TempDir dir;
  std::filesystem::copy_file(kGolden / "matches.pcap", FileIn(dir, "matches.pcap"));
  ProgramSetting setting;
  setting.extraEnv = {"LC_ALL=zh_CN.UTF-8"};
  const ProgramRun run = RunMonitorProgram({"--json", "events.jsonl", "-r", "matches.pcap"}, dir.path(), 30000, setting);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, Golden("expected_errors.txt"));
  EXPECT_EQ(run.out, Golden("expected_output.txt"));
  EXPECT_EQ(ReadWholeFile(FileIn(dir, "matchlog.csv")), GoldenLog());
  EXPECT_EQ(ReadWholeFile(FileIn(dir, "events.jsonl")), Golden("expected_events.jsonl"));
}

#ifndef _WIN32  // FIFOs are Linux's
// Another user of a shared folder may leave a FIFO where the log goes: writing it would wait for a reader
// for ever. Every match still ends as recorded and the analysis finishes; the log failures are reported.
TEST(GoldenCaptureTest, AFifoInPlaceOfTheMatchLogStopsNoMatchEnd) {
  TempDir dir;
  std::filesystem::copy_file(kGolden / "matches.pcap", FileIn(dir, "matches.pcap"));
  ASSERT_EQ(mkfifo(FileIn(dir, "matchlog.csv").c_str(), 0644), 0);

  const ProgramRun run = RunMonitorProgram({"-r", "matches.pcap"}, dir.path(), 20000);
  ASSERT_TRUE(run.finished) << "the analysis waited on the log's name";
  EXPECT_EQ(run.status, 3) << "the log lacks its matches";
  EXPECT_EQ(run.out, ReadWholeFile((kGolden / "expected_output.txt").string()));
  EXPECT_NE(run.err.find("Unable to open the match log matchlog.csv: not a regular file"), std::string::npos)
      << run.err;
  EXPECT_TRUE(run.err.ends_with("The match log matchlog.csv was not written whole: not a regular file\n")) << run.err;
}
#endif

// The golden capture analysed in a fresh folder with the given options before "-r matches.pcap".
ProgramRun AnalyseGolden(const TempDir& dir, std::vector<std::string> options) {
  std::filesystem::copy_file(kGolden / "matches.pcap", FileIn(dir, "matches.pcap"));
  options.insert(options.end(), {"-r", "matches.pcap"});
  return RunMonitorProgram(options, dir.path());
}

// The same analysis with the event stream: the console and the log stay as they are, and the events are
// exactly the recorded ones, each line as docs/events.md describes it.
TEST(GoldenCaptureTest, TheEventStreamIsExactlyAsRecordedAndFollowsItsDocument) {
  TempDir dir;
  const ProgramRun run = AnalyseGolden(dir, {"--json", "events.jsonl"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, Golden("expected_errors.txt"));
  EXPECT_EQ(run.out, Golden("expected_output.txt"));
  EXPECT_EQ(ReadWholeFile(FileIn(dir, "matchlog.csv")), GoldenLog());
  const std::string events = ReadWholeFile(FileIn(dir, "events.jsonl"));
  EXPECT_EQ(events, Golden("expected_events.jsonl"))
      << "if the change was intended, run tests/data/golden/regenerate.sh";
  for (const std::string& problem : EventFileProblems(events)) ADD_FAILURE() << problem;
}

// "--json -": standard output carries the events alone; the console text goes to standard error.
TEST(GoldenCaptureTest, EventsOnStandardOutputLeaveTheConsoleTextToStandardError) {
  TempDir dir;
  const ProgramRun run = AnalyseGolden(dir, {"--json", "-"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Golden("expected_events.jsonl"));
  // What is left on the console: the lines that are not records, such as the start and end of reading.
  EXPECT_NE(run.err.find(" Reading (matches.pcap) /////"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Opponent:"), std::string::npos) << run.err;
  EXPECT_EQ(ReadWholeFile(FileIn(dir, "matchlog.csv")), GoldenLog());
}

// The golden output as a console without colours shows it: no colour sequence, no bell, nothing else
// changed.
std::string WithoutColours(const std::string& text) {
  return std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m|\a"), "");
}

// Colours and bells reach a terminal, byte for byte as they always have, and nothing else: not a pipe or a
// file, not a player who set NO_COLOR, not a terminal that cannot show them, not --color=never.
TEST(GoldenCaptureTest, ColoursAndBellsOnlyWhereTheyMeanSomething) {
  const std::string coloured = Golden("expected_output.txt");
  ASSERT_NE(coloured.find('\a'), std::string::npos);
  ASSERT_NE(coloured.find("\x1b["), std::string::npos);
  const std::string plain = WithoutColours(coloured);
  struct Case {
    const char* what;
    std::vector<std::string> options;
    ProgramSetting setting;
    const std::string& expected;
  };
  const Case cases[] = {
      {"terminal", {}, {false, {}, true}, coloured},
      {"terminal, NO_COLOR empty", {}, {false, {"NO_COLOR="}, true}, coloured},
      {"file", {}, {false, {}, false}, plain},
      {"terminal, NO_COLOR=1", {}, {false, {"NO_COLOR=1"}, true}, plain},
      {"terminal, TERM=dumb", {}, {false, {"TERM=dumb"}, true}, plain},
      {"terminal, --color=never", {"--color=never"}, {false, {}, true}, plain},
      {"file, --color=auto", {"--color=auto"}, {false, {}, false}, plain},
      {"file, --color=never", {"--color=never"}, {false, {}, false}, plain},
      {"file, NO_COLOR=1, --color=always", {"--color=always"}, {false, {"NO_COLOR=1"}, false}, coloured},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
#ifdef _WIN32
    if (c.setting.outputToTerminal) continue;  // what a console window shows cannot be read back here
#endif
    TempDir dir;
    std::filesystem::copy_file(kGolden / "matches.pcap", FileIn(dir, "matches.pcap"));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-r", "matches.pcap"});
    const ProgramRun run = RunMonitorProgram(args, dir.path(), 30000, c.setting);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, Golden("expected_errors.txt"));
    EXPECT_EQ(run.out, c.expected);
    if (&c.expected == &plain) {
      EXPECT_EQ(run.out.find_first_of("\x1b\a"), std::string::npos);
    }
    // The log never held colours.
    EXPECT_EQ(ReadWholeFile(FileIn(dir, "matchlog.csv")), GoldenLog());
  }
}

// --log puts the match log where it says, and nothing in the working folder.
TEST(GoldenCaptureTest, TheMatchLogGoesWhereLogSaysAndNowhereElse) {
  TempDir dir;
  TempDir elsewhere;
  const std::string log = FileIn(elsewhere, "evening.csv");
  const ProgramRun run = AnalyseGolden(dir, {"--log", log});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, Golden("expected_errors.txt"));
  EXPECT_EQ(run.out, Golden("expected_output.txt"));
  EXPECT_EQ(ReadWholeFile(log), GoldenLog());
  EXPECT_FALSE(std::filesystem::exists(FileIn(dir, "matchlog.csv")));
  // A second evening appends to it below the one header.
  TempDir again;
  ASSERT_EQ(AnalyseGolden(again, {"--log=" + log}).status, 0);
  const std::string once = GoldenLog();
  EXPECT_EQ(ReadWholeFile(log), once + once.substr(once.find('\n') + 1));
}

#ifndef _WIN32  // symbolic links and file size limits: Linux's
// A --log that cannot be written ends the run before any analysis, with the reason; nothing is created,
// and a link there is not followed.
TEST(GoldenCaptureTest, ALogThatCannotBeWrittenEndsTheRunAtOnce) {
  TempDir dir;
  const std::string target = FileIn(dir, "target.csv");
  std::filesystem::create_symlink(target, FileIn(dir, "link.csv"));
  struct Case {
    std::string log;
    std::string says;
  };
  for (const Case& c : {Case{FileIn(dir, "no/such/folder.csv"), "No such file or directory"},
                        Case{FileIn(dir, "link.csv"), "not a regular file"}}) {
    SCOPED_TRACE(c.log);
    TempDir work;
    const ProgramRun run = AnalyseGolden(work, {"--log", c.log});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "Unable to write the match log to " + c.log + ": " + c.says + "\n");
    EXPECT_EQ(run.out.find("Reading"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(FileIn(work, "matchlog.csv")));
  }
}

// Each file the analysis writes, when the disk cannot take it whole (here a file size limit, which fails a
// write with EFBIG as a full disk fails it with ENOSPC): the analysis goes to its end, standard error names
// the file and why once more as its last line, and the status says an output is incomplete.
TEST(GoldenCaptureTest, AnOutputThatCannotBeWrittenWholeEndsWithStatusThree) {
  struct Case {
    std::vector<std::string> options;
    rlim_t limit;  // below the size of the file, above the others' (standard error is a pipe)
    std::string says;
  };
  const Case cases[] = {
      {{"--json", "events.jsonl"}, 8192, "The event file events.jsonl was not written whole: File too large\n"},
      {{"--log", "evening.csv"}, 300, "The match log evening.csv was not written whole: File too large\n"},
      {{"--html", "report.html"}, 8192, "The report report.html was not written whole: File too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    TempDir dir;
    std::filesystem::copy_file(kGolden / "matches.pcap", FileIn(dir, "matches.pcap"));
    int errPipe[2];
    ASSERT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    ProgramSetting setting;
    setting.errFd = errPipe[1];
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-r", "matches.pcap"});
    ProgramRun run;
    {
      FileSizeLimit limit(c.limit);
      run = RunMonitorProgram(args, dir.path(), 30000, setting);
    }
    close(errPipe[1]);
    std::string err;
    char buffer[4096];
    for (ssize_t n = 0; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<size_t>(n));
    close(errPipe[0]);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 3) << err;
    EXPECT_NE(err.find("Analysed matches.pcap: 14650 frames read"), std::string::npos) << err;
    EXPECT_TRUE(err.ends_with(c.says)) << err;
    EXPECT_EQ(err.find(c.says), err.rfind(c.says)) << "said more than once at the end: " << err;
  }
}
#endif

}  // namespace
}  // namespace vantor::test
