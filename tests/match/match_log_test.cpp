// The match log: fields and their order, quoting, header only for a new file, failures reported.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "console/text_builder.h"
#include "match/log_workdir.h"
#include "match/match_log.h"
#include "match/match_session.h"
#include "support/captured_output.h"
#include "support/session_reset.h"

namespace vantor {
namespace {

constexpr const char* kEnd = "2027/01/15 20:30:05";

class MatchLogTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetMatchSession(); }
  void TearDown() override { test::ResetMatchSession(); }

  static std::string Line() {
    char buffer[kMatchLogLineSize];
    TextBuilder text(buffer, sizeof buffer);
    BuildMatchLogLine(text, kEnd);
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
  MatchInit(kModeRelayed);
  EXPECT_EQ(Line(), std::string(kEnd) +
                        ",forwarded by server,ID,400,,,0,0,2 bar,-1 ms,Home_or_Away,0 matches,team_name,"
                        "0 0 0 0 0 0 0 0 0");
}

TEST_F(MatchLogTest, EveryFieldInItsColumn) {
  MatchInit(kModePeerToPeer);
  g_OppName.Set("Rival");
  g_OppRating = 1234;
  g_sAreaName.Set("/JP/Tokyo");
  g_OppIP.Set("198.19.0.2");
  g_nMatchGoal = 2;
  g_nMatchConcede = 3;
  g_OppSignal = 4;
  g_PrevLatence = 87;
  g_nHoldingMatch = 12;
  for (int bucket = 0; bucket < 8; ++bucket) g_ServerStatus[bucket] = bucket + 1;
  g_ServerStatus[8] = 1;
  g_ServerStatus[9] = 2;
  g_ServerStatus[10] = 3;
  g_ServerStatus[11] = 100;  // 550 ms and more is not logged
  EXPECT_EQ(Line(), std::string(kEnd) +
                        ",peer-peer match,Rival,1234,/JP/Tokyo,198.19.0.2,2,3,4 bar,87 ms,Home_or_Away,12 matches,"
                        "team_name,1 2 3 4 5 6 7 8 6");
}

TEST_F(MatchLogTest, ModeNames) {
  const char* expected[] = {"Unknown match mode", "peer-peer match", "forwarded by server", "Bad_Server"};
  for (int mode = kModeNone; mode <= kModeBadServer; ++mode) {
    g_nMatchMode = mode;
    const std::vector<std::vector<std::string>> records = test::ParseCsv(Line() + "\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][1], expected[mode]);
  }
}

TEST_F(MatchLogTest, HeaderOnlyInFrontOfTheFirstLineOfANewFile) {
  MatchInit(kModeRelayed);
  ASSERT_TRUE(AppendMatchLog(kEnd));
  g_OppName.Set("Second");
  ASSERT_TRUE(AppendMatchLog(kEnd));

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
    ASSERT_TRUE(AppendMatchLog(kEnd)) << c.what;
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
    g_OppName.Set(c.name);
    g_sAreaName.Set(c.area);
    ASSERT_TRUE(AppendMatchLog(kEnd));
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
  const std::string name(kOppNameSize - 1, '"');
  const std::string area(kAreaNameSize - 1, ',');
  const std::string ip(kOppIPSize - 1, '"');
  g_OppName.Set(name.c_str());
  g_sAreaName.Set(area.c_str());
  g_OppIP.Set(ip.c_str());
  ASSERT_TRUE(AppendMatchLog(kEnd));
  const std::vector<std::vector<std::string>> records = test::ParseCsv(test::ReadWholeFile(kMatchLogFile));
  ASSERT_EQ(records.size(), 2u);
  ASSERT_EQ(records[1].size(), 14u);
  EXPECT_EQ(records[1][2], name);
  EXPECT_EQ(records[1][4], area);
  EXPECT_EQ(records[1][5], ip);
  EXPECT_EQ(records[1][13], "0 0 0 0 0 0 0 0 0");
}

TEST_F(MatchLogTest, AFileThatCannotBeOpenedIsReportedOnStandardError) {
  ASSERT_EQ(mkdir(kMatchLogFile, 0755), 0);
  EXPECT_FALSE(AppendMatchLog(kEnd));
  EXPECT_NE(output_.Err().find("matchlog.csv"), std::string::npos) << output_.Err();
  EXPECT_EQ(output_.Out(), "");
}

}  // namespace
}  // namespace vantor
