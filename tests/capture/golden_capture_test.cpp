// The golden capture gives exactly its checked-in output and match log (regenerate.sh rewrites them).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/capture_file.h"
#include "support/event_schema.h"
#include "support/program_run.h"

namespace vantor::test {
namespace {

const std::filesystem::path kGolden = std::filesystem::path(__FILE__).parent_path() / "../data/golden";

std::string Golden(const char* name) { return ReadWholeFile((kGolden / name).string()); }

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
  EXPECT_EQ(ReadWholeFile(FileIn(dir, "matchlog.csv")), ReadWholeFile((kGolden / "expected_matchlog.csv").string()))
      << "if the change was intended, run tests/data/golden/regenerate.sh";
}

// Another user of a shared folder may leave a FIFO where the log goes: writing it would wait for a reader
// for ever. Every match still ends as recorded and the analysis finishes; the log failures are reported.
TEST(GoldenCaptureTest, AFifoInPlaceOfTheMatchLogStopsNoMatchEnd) {
  TempDir dir;
  std::filesystem::copy_file(kGolden / "matches.pcap", FileIn(dir, "matches.pcap"));
  ASSERT_EQ(mkfifo(FileIn(dir, "matchlog.csv").c_str(), 0644), 0);

  const ProgramRun run = RunMonitorProgram({"-r", "matches.pcap"}, dir.path(), 20000);
  ASSERT_TRUE(run.finished) << "the analysis waited on the log's name";
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, ReadWholeFile((kGolden / "expected_output.txt").string()));
  EXPECT_NE(run.err.find("Unable to open the match log matchlog.csv: not a regular file"), std::string::npos)
      << run.err;
}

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
  EXPECT_EQ(ReadWholeFile(FileIn(dir, "matchlog.csv")), Golden("expected_matchlog.csv"));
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
  EXPECT_EQ(ReadWholeFile(FileIn(dir, "matchlog.csv")), Golden("expected_matchlog.csv"));
}

}  // namespace
}  // namespace vantor::test
