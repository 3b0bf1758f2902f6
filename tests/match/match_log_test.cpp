// The match log: fields and their order, quoting, header only for a new file, failures reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/text_builder.h"
#include "match/log_workdir.h"
#include "presentation/match_log.h"
#include "match/match_tracker.h"
#include "support/test_tracker.h"
#include "support/captured_output.h"
#include "support/session_reset.h"
#include "support/session_state.h"

namespace vantor {
namespace {

constexpr const char* kEnd = "2027/01/15 20:30:05";

class MatchLogTest : public ::testing::Test {
 protected:
  test::TestTracker tracker_;
  void SetUp() override { test::ResetMatchSession(); }
  void TearDown() override { test::ResetMatchSession(); }

  // The match's end as the log writer gets it, its announcement's location filled in.
  static MatchEnded EndIn(const char* area) {
    MatchEnded ended = SnapEnd();
    SetText(ended.area, area);
    return ended;
  }

  static std::string Line(const char* area = "") {
    char buffer[kMatchLogLineSize];
    TextBuilder text(buffer, sizeof buffer);
    BuildMatchLogLine(text, kEnd, EndIn(area));
    EXPECT_FALSE(text.Cut());
    return std::string(text.View());
  }

  test::TempWorkingDirectory dir_;
  test::CapturedOutput output_;
};

TEST_F(MatchLogTest, CsvFieldsAreQuotedOnlyWhenTheyWouldBreakTheLine) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"Rival", "Rival"},
      {"", ""},
      {"Smith, J", "\"Smith, J\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"/Tokyo;Japan", "/Tokyo;Japan"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    TextBuilder text(buffer, sizeof buffer);
    AppendCsvField(text, c.text);
    EXPECT_EQ(text.View(), c.written) << c.text;
  }
}

TEST_F(MatchLogTest, UntouchedMatchLogsTheDefaults) {
  NewMatch(kModeRelayed);
  EXPECT_EQ(Line(), std::string(kEnd) +
                        ",forwarded by server,ID,400,,,0,0,2 bar,-1 ms,Home_or_Away,0 matches,team_name,"
                        "0 0 0 0 0 0 0 0 0");
}

TEST_F(MatchLogTest, EveryFieldInItsColumn) {
  NewMatch(kModePeerToPeer);
  SetState(&MatchState::opponentName, "Rival");
  SetState(&MatchState::opponentRating, 1234);
  SetState(&MatchState::opponentAddress, "198.19.0.2");
  SetState(&MatchState::goalsScored, 2);
  SetState(&MatchState::goalsConceded, 3);
  SetState(&MatchState::antennaBars, 4);
  SetState(&MatchState::currentLatencyMs, 87);
  SetState(&MatchState::matchesOnServer, 12);
  for (int bucket = 0; bucket < 8; ++bucket) { MatchState& s_ = KeysMatch(); s_.latencyHistogram[bucket] = bucket + 1; }
  { MatchState& s_ = KeysMatch(); s_.latencyHistogram[8] = 1; }
  { MatchState& s_ = KeysMatch(); s_.latencyHistogram[9] = 2; }
  { MatchState& s_ = KeysMatch(); s_.latencyHistogram[10] = 3; }
  { MatchState& s_ = KeysMatch(); s_.latencyHistogram[11] = 100; }  // 550 ms and more is not logged
  EXPECT_EQ(Line("/JP/Tokyo"), std::string(kEnd) +
                        ",peer-peer match,Rival,1234,/JP/Tokyo,198.19.0.2,2,3,4 bar,87 ms,Home_or_Away,12 matches,"
                        "team_name,1 2 3 4 5 6 7 8 6");
}

TEST_F(MatchLogTest, ModeNames) {
  const char* expected[] = {"Unknown match mode", "peer-peer match", "forwarded by server", "Bad_Server"};
  for (int mode = kModeNone; mode <= kModeBadServer; ++mode) {
    SetState(&MatchState::mode, mode);
    const std::vector<std::vector<std::string>> records = test::ParseCsv(Line() + "\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][1], expected[mode]);
  }
}

TEST_F(MatchLogTest, HeaderOnlyInFrontOfTheFirstLineOfANewFile) {
  NewMatch(kModeRelayed);
  ASSERT_TRUE(AppendMatchLog(kMatchLogFile, kEnd, SnapEnd()));
  SetState(&MatchState::opponentName, "Second");
  ASSERT_TRUE(AppendMatchLog(kMatchLogFile, kEnd, SnapEnd()));

  const std::string text = test::ReadWholeFile(kMatchLogFile);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "time,mode,ID,rank,location,ip,goal,concede,antenna bar,latency,Home_or_Away,matches on server,team_name,"
            "statistic");
  const std::vector<std::vector<std::string>> records = test::ParseCsv(text);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1][2], "ID");
  EXPECT_EQ(records[2][2], "Second");
  EXPECT_EQ(output_.Err(), "");
}

// At an end that could not wait for its output, the program writes the last match's line itself: once,
// whether the writer got to it first or not, and the writer writes nothing after it.
TEST_F(MatchLogTest, TheLastLineIsWrittenOnceWhoeverGetsToItFirst) {
  MatchLogWriter writer;
  MatchEnded first = SnapEnd();
  first.when = {1'700'000'000, 5};
  first.announcement = 7;
  MatchEnded second = first;
  second.when.tv_sec += 600;
  second.announcement = 8;
  // The writer has the first line; the end writes the second.
  writer.Handle(first);
  writer.WriteLastLine(second);
  EXPECT_EQ(test::ParseCsv(test::ReadWholeFile(kMatchLogFile)).size(), 3u);
  // Too late for the writer: the log is closed.
  writer.Handle(second);
  EXPECT_EQ(test::ParseCsv(test::ReadWholeFile(kMatchLogFile)).size(), 3u);

  // The writer got to the last line first: the end does not write it again; a new run's path opens the log.
  writer.SetPath(kMatchLogFile);
  MatchEnded third = second;
  third.when.tv_sec += 600;
  writer.Handle(third);
  writer.WriteLastLine(third);
  EXPECT_EQ(test::ParseCsv(test::ReadWholeFile(kMatchLogFile)).size(), 4u);
  // A match that was not logged has no line, at the end either.
  MatchEnded unlogged = third;
  unlogged.logged = false;
  writer.SetPath(kMatchLogFile);
  writer.WriteLastLine(unlogged);
  EXPECT_EQ(test::ParseCsv(test::ReadWholeFile(kMatchLogFile)).size(), 4u);
  EXPECT_EQ(output_.Err(), "");
}

TEST_F(MatchLogTest, ExistingFilesGetNoHeader) {
  struct Case {
    const char* what;
    std::string before;
  } cases[] = {
      {"empty", ""},
      {"with an earlier line", "2026/12/01 10:00:00,peer-peer match,ID,400,,,0,0,2 bar,-1 ms,Home_or_Away,0 matches,"
                               "team_name,0 0 0 0 0 0 0 0 0\n"},
  };
  for (const Case& c : cases) {
    {
      std::ofstream file(kMatchLogFile, std::ios::binary | std::ios::trunc);
      file << c.before;
    }
    ASSERT_TRUE(AppendMatchLog(kMatchLogFile, kEnd, SnapEnd())) << c.what;
    EXPECT_EQ(test::ReadWholeFile(kMatchLogFile), c.before + Line() + "\n") << c.what;
  }
}

TEST_F(MatchLogTest, TextsThatWouldBreakTheCsvKeepEveryLineAtFourteenColumns) {
  struct Case {
    const char* name;
    const char* area;
  } cases[] = {
      {"Smith, J", "/JP/Tokyo"},
      {"the \"best\"", "Tokyo, Japan"},
      {"first\nsecond", "/JP\r\n/Tokyo"},
      {",,,", "\""},
  };
  for (const Case& c : cases) {
    SetState(&MatchState::opponentName, c.name);
    ASSERT_TRUE(AppendMatchLog(kMatchLogFile, kEnd, EndIn(c.area)));
  }
  const std::vector<std::vector<std::string>> records = test::ParseCsv(test::ReadWholeFile(kMatchLogFile));
  ASSERT_EQ(records.size(), 1 + std::size(cases));
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].size(), 14u) << i;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(records[i + 1][2], cases[i].name);
    EXPECT_EQ(records[i + 1][4], cases[i].area);
  }
}

TEST_F(MatchLogTest, LongestTextsFitWhole) {
  const std::string name(kOpponentNameSize - 1, '"');
  const std::string area(kAreaNameSize - 1, ',');
  // The longest text an address has.
  const std::string ip = "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe";
  SetState(&MatchState::opponentName, name.c_str());
  SetState(&MatchState::opponentAddress, ip.c_str());
  ASSERT_TRUE(AppendMatchLog(kMatchLogFile, kEnd, EndIn(area.c_str())));
  const std::vector<std::vector<std::string>> records = test::ParseCsv(test::ReadWholeFile(kMatchLogFile));
  ASSERT_EQ(records.size(), 2u);
  ASSERT_EQ(records[1].size(), 14u);
  EXPECT_EQ(records[1][2], name);
  EXPECT_EQ(records[1][4], area);
  EXPECT_EQ(records[1][5], ip);
  EXPECT_EQ(records[1][13], "0 0 0 0 0 0 0 0 0");
}

// What AppendMatchLog did in a child process, which is ended if it has not returned within the limit: an
// open that waits for ever cannot hold the test up.
struct BoundedAppend {
  bool returned = false;
  bool appended = false;
  std::string err;
};

BoundedAppend AppendInChild(const test::CapturedOutput& output, int limitMs) {
  BoundedAppend result;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    const bool appended = AppendMatchLog(kMatchLogFile, kEnd, SnapEnd());
    const std::string err = output.Err();  // short enough for the pipe's buffer
    if (write(pipeFds[1], err.data(), err.size()) < 0) _exit(3);
    _exit(appended ? 0 : 1);
  }
  close(pipeFds[1]);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      close(pipeFds[0]);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.returned = WIFEXITED(status) && WEXITSTATUS(status) <= 1;
  result.appended = result.returned && WEXITSTATUS(status) == 0;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.err.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  return result;
}

// Anything but a regular file in the log's place, as another user of a shared folder could leave it: the
// line goes nowhere, the failure is reported, and AppendMatchLog returns at once.
TEST_F(MatchLogTest, OnlyARegularFileIsWritten) {
  struct Case {
    const char* what;
    std::function<void()> make;
    bool reader;                  // a reader holds the FIFO open, so an open for writing would not wait
    std::function<void()> check;  // what must stay as it was
  } cases[] = {
      {"symbolic link to another file",
       [] {
         std::ofstream("target") << "precious\n";
         ASSERT_EQ(symlink("target", kMatchLogFile), 0);
       },
       false, [] { EXPECT_EQ(test::ReadWholeFile("target"), "precious\n"); }},
      {"symbolic link to a file yet to be made", [] { ASSERT_EQ(symlink("elsewhere.csv", kMatchLogFile), 0); },
       false, [] { EXPECT_FALSE(test::FileExists("elsewhere.csv")); }},
      {"FIFO nobody reads", [] { ASSERT_EQ(mkfifo(kMatchLogFile, 0644), 0); }, false, [] {}},
      {"FIFO with a reader", [] { ASSERT_EQ(mkfifo(kMatchLogFile, 0644), 0); }, true, [] {}},
      {"folder", [] { ASSERT_EQ(mkdir(kMatchLogFile, 0755), 0); }, false, [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    std::filesystem::remove_all(kMatchLogFile, ignored);
    c.make();
    const std::filesystem::file_type type = std::filesystem::symlink_status(kMatchLogFile).type();
    const int reader = c.reader ? open(kMatchLogFile, O_RDONLY | O_NONBLOCK) : -1;
    const BoundedAppend run = AppendInChild(output_, 10000);
    ASSERT_TRUE(run.returned) << "the append waited on the log's name";
    EXPECT_FALSE(run.appended);
    EXPECT_NE(run.err.find("Unable to open the match log matchlog.csv"), std::string::npos) << run.err;
    EXPECT_EQ(std::filesystem::symlink_status(kMatchLogFile).type(), type) << "the name was replaced";
    if (reader >= 0) {
      char byte;
      EXPECT_LE(read(reader, &byte, 1), 0) << "the line went into the FIFO";
      close(reader);
    }
    c.check();
  }
  EXPECT_EQ(output_.Out(), "");
}

TEST_F(MatchLogTest, AFileThatCannotBeOpenedIsReportedOnStandardError) {
  ASSERT_EQ(mkdir(kMatchLogFile, 0755), 0);
  EXPECT_FALSE(AppendMatchLog(kMatchLogFile, kEnd, SnapEnd()));
  EXPECT_NE(output_.Err().find("matchlog.csv"), std::string::npos) << output_.Err();
  EXPECT_EQ(output_.Out(), "");
}

}  // namespace
}  // namespace vantor
