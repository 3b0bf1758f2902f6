// The supervisor driven tick by tick: end of matches, partial resets, the log, the speed-test triggers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/spreadsheet_file.h"
#include "console/console_helpers.h"
#include "match/log_workdir.h"
#include "presentation/match_log.h"
#include "match/match_tracker.h"
#include "match/supervisor.h"
#include "speedtest/builtin_speed_servers.h"
#include "speedtest/speed_report.h"
#include "speedtest/speed_servers.h"
#include "support/test_tracker.h"
#include "support/captured_output.h"
#include "support/fake_clock.h"
#include "support/session_reset.h"
#include "support/session_state.h"

namespace vantor {
namespace {

constexpr int64_t kLastTraffic = 1'800'000'000;
constexpr const char* kCancelText = "\t5 seconds without receiving UDP message. Match is canceled or changed to TCP";

timeval At(int64_t seconds, int64_t micros = 0) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(seconds);
  tv.tv_usec = static_cast<suseconds_t>(micros);
  return tv;
}

std::string Formatted(timeval tv, int type) {
  char text[kTimeTextSize];
  return FormatTimeText(text, tv, type);
}

class SupervisorTest : public ::testing::Test {
 protected:
  test::TestTracker tracker_;
  void SetUp() override {
    test::ResetMatchSession();
    test::ResetSpeedSurvey();
  }
  void TearDown() override {
    test::ResetSpeedSurvey();
    test::ResetMatchSession();
  }

  // A match in progress whose last datagram came at kLastTraffic.
  static void MatchInProgress(int mode, bool logged) {
    NewMatch(mode);
    SetState(&MatchState::opponentAddress, "198.19.0.2");
    SetState(&MatchState::opponentPort, 30123);
    SetState(&MatchState::phase, !logged                ? MatchPhase::kUnderWay
                                 : mode == kModeRelayed ? MatchPhase::kConfirmed
                                                        : MatchPhase::kLogged);
    SetState(&MatchState::startedWithPairing, true);
    SetState(&MatchState::currentGroup, 9);
    SetState(&MatchState::windowFirstSequence, 120);
    SetState(&MatchState::currentLatencyMs, 60);
    SetState(&MatchState::lastMatchMessageTime, timeval{kLastTraffic, 500000});
  }

  static std::string MatchEndLine(timeval now) { return "\nUTC:" + Formatted(now, kUtcDateTime) + "\tMatch ends\n"; }

  test::FakeClock clock_{kLastTraffic};
  test::TempWorkingDirectory dir_;
  test::CapturedOutput output_;
};

enum class Outcome { kNothing, kLogged, kCancelled, kStaleReset };

TEST_F(SupervisorTest, WhatASilentMatchComesTo) {
  struct Case {
    const char* what;
    int mode;
    bool logged;
    int64_t silence;  // seconds after the last datagram; negative for a clock that stepped back
    Outcome outcome;
  } cases[] = {
      {"relayed, logged, 5 s", kModeRelayed, true, 5, Outcome::kNothing},
      {"relayed, logged, 6 s", kModeRelayed, true, 6, Outcome::kLogged},
      {"peer-to-peer, logged, 5 s", kModePeerToPeer, true, 5, Outcome::kNothing},
      {"peer-to-peer, logged, 6 s", kModePeerToPeer, true, 6, Outcome::kLogged},
      {"bad server, logged, 6 s", kModeBadServer, true, 6, Outcome::kLogged},
      {"relayed, not logged, 5 s", kModeRelayed, false, 5, Outcome::kNothing},
      {"relayed, not logged, 6 s", kModeRelayed, false, 6, Outcome::kCancelled},
      {"peer-to-peer, not logged, 6 s", kModePeerToPeer, false, 6, Outcome::kNothing},
      {"peer-to-peer, not logged, 15 s", kModePeerToPeer, false, 15, Outcome::kNothing},
      {"peer-to-peer, not logged, 16 s", kModePeerToPeer, false, 16, Outcome::kStaleReset},
      {"relayed, logged, clock 6 s back", kModeRelayed, true, -6, Outcome::kLogged},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(kMatchLogFile);
    output_.Clear();
    MatchInProgress(c.mode, c.logged);
    const timeval now = At(kLastTraffic + c.silence, 100);

    SupervisorTick(now);

    const std::string out = output_.Out();
    EXPECT_EQ(test::FileExists(kMatchLogFile), c.outcome == Outcome::kLogged) << c.what;
    switch (c.outcome) {
      case Outcome::kNothing:
        EXPECT_EQ(out, "") << c.what;
        EXPECT_TRUE(MessagesFlowing(Snap())) << c.what;
        EXPECT_EQ(Snap().opponentPort, 30123) << c.what;
        break;
      case Outcome::kLogged:
        EXPECT_NE(out.find(MatchEndLine(now)), std::string::npos) << c.what << out;
        EXPECT_EQ(out.size() - out.rfind(MatchEndLine(now)), MatchEndLine(now).size()) << c.what;
        EXPECT_EQ(Snap().mode, kModeNone) << c.what;
        EXPECT_FALSE(MessagesFlowing(Snap())) << c.what;
        EXPECT_FALSE(QualifiesForLog(Snap())) << c.what;
        EXPECT_TRUE(Snap().opponentAddress.IsNone()) << c.what;
        EXPECT_EQ(Snap().currentLatencyMs, -1) << c.what;
        break;
      case Outcome::kCancelled:
        EXPECT_EQ(out, "\n" + Formatted(now, kLocalClock) + kCancelText) << c.what;
        EXPECT_FALSE(MessagesFlowing(Snap())) << c.what;
        EXPECT_FALSE(Snap().startedWithPairing) << c.what;
        EXPECT_EQ(Snap().currentGroup, 0) << c.what;
        EXPECT_EQ(Snap().windowFirstSequence, -1) << c.what;
        EXPECT_FALSE(RelayedMatchConfirmed(Snap())) << c.what;
        EXPECT_EQ(Snap().opponentPort, 0) << c.what;
        // The server's address, the latency and the mode stay.
        EXPECT_TRUE((std::strcmp(Snap().opponentAddress.Text().c_str(), "198.19.0.2") == 0)) << c.what;
        EXPECT_EQ(Snap().currentLatencyMs, 60) << c.what;
        EXPECT_EQ(Snap().mode, kModeRelayed) << c.what;
        break;
      case Outcome::kStaleReset:
        EXPECT_EQ(out, "") << c.what;
        EXPECT_FALSE(MessagesFlowing(Snap())) << c.what;
        EXPECT_FALSE(Snap().startedWithPairing) << c.what;
        EXPECT_EQ(Snap().currentGroup, 0) << c.what;
        EXPECT_EQ(Snap().windowFirstSequence, -1) << c.what;
        // The smaller reset leaves the server's port and the mode alone.
        EXPECT_EQ(Snap().opponentPort, 30123) << c.what;
        EXPECT_EQ(Snap().mode, c.mode) << c.what;
        break;
    }
  }
}

TEST_F(SupervisorTest, StaleSessionIsResetEveryTickWhetherOrNotAMatchIsOn) {
  SetState(&MatchState::lastMatchMessageTime, timeval{kLastTraffic, 0});
  for (int64_t second = 16; second < 19; ++second) {
    { MatchState& s = KeysMatch(); BeginPairing(s); }
    SetState(&MatchState::currentGroup, 3);
    SetState(&MatchState::windowFirstSequence, 7);
    SupervisorTick(At(kLastTraffic + second));
    EXPECT_FALSE(Snap().startedWithPairing);
    EXPECT_EQ(Snap().currentGroup, 0);
    EXPECT_EQ(Snap().windowFirstSequence, -1);
  }
  EXPECT_EQ(output_.Out(), "");
}

TEST_F(SupervisorTest, AnUnloggedRelayedMatchAfterItsCancellationWaitsForTheStaleReset) {
  MatchInProgress(kModeRelayed, false);
  SupervisorTick(At(kLastTraffic + 6));
  output_.Clear();
  for (int64_t second = 7; second <= 16; ++second) SupervisorTick(At(kLastTraffic + second));
  EXPECT_EQ(output_.Out(), "");
}

TEST_F(SupervisorTest, APortScanKeepsTheMatchAlive) {
  MatchInProgress(kModeRelayed, true);
  SetState(&MatchState::scanRunning, true);
  const timeval now = At(kLastTraffic + 100, 250);
  SupervisorTick(now);
  EXPECT_TRUE(MessagesFlowing(Snap()));
  EXPECT_EQ(Snap().lastMatchMessageTime.tv_sec, now.tv_sec);
  EXPECT_FALSE(test::FileExists(kMatchLogFile));

  SetState(&MatchState::scanRunning, false);
  SupervisorTick(At(kLastTraffic + 105));
  EXPECT_TRUE(MessagesFlowing(Snap()));
  SupervisorTick(At(kLastTraffic + 106));
  EXPECT_FALSE(MessagesFlowing(Snap()));
  EXPECT_TRUE(test::FileExists(kMatchLogFile));
}

TEST_F(SupervisorTest, LoggedMatchesAppendOneLineEachAfterOneHeader) {
  const char* names[] = {"First", "Smith, J", "Third"};
  int64_t second = kLastTraffic;
  for (const char* name : names) {
    MatchInProgress(kModeRelayed, true);
    SetState(&MatchState::opponentName, name);
    SetState(&MatchState::lastMatchMessageTime, timeval{static_cast<decltype(timeval::tv_sec)>(second), 0});
    SupervisorTick(At(second + 6));
    second += 100;
  }
  const std::vector<std::vector<std::string>> records = test::ParseCsv(test::ReadWholeFile(kMatchLogFile));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0][0], std::string(platform::kNewSpreadsheetFileStart) + "time");
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(records[i + 1].size(), 14u) << i;
    EXPECT_EQ(records[i + 1][0], Formatted(At(kLastTraffic + 100 * static_cast<int64_t>(i) + 6), kLocalDateTime));
    EXPECT_EQ(records[i + 1][2], names[i]);
  }
}

TEST_F(SupervisorTest, LoggedLineCarriesTheMatch) {
  struct Case {
    int mode;
    const char* modeText;
  } cases[] = {{kModePeerToPeer, "peer-peer match"}, {kModeRelayed, "forwarded by server"}, {kModeBadServer, "Bad_Server"}};
  for (const Case& c : cases) {
    std::filesystem::remove(kMatchLogFile);
    NewMatch(c.mode);
    SetState(&MatchState::phase, MatchPhase::kLogged);
    SetState(&MatchState::lastMatchMessageTime, timeval{kLastTraffic, 0});
    const timeval now = At(kLastTraffic + 6);
    SupervisorTick(now);
    const std::vector<std::vector<std::string>> records = test::ParseCsv(test::ReadWholeFile(kMatchLogFile));
    ASSERT_EQ(records.size(), 2u);
    // Nothing typed, no latency measured: the session's defaults.
    const std::vector<std::string> expected = {Formatted(now, kLocalDateTime), c.modeText, "ID", "400", "", "", "0",
                                               "0", "2 bar", "-1 ms", "Home_or_Away", "0 matches", "team_name",
                                               "0 0 0 0 0 0 0 0 0"};
    EXPECT_EQ(records[1], expected) << c.modeText;
  }
}

TEST_F(SupervisorTest, AnUnwritableLogStillEndsTheMatch) {
  ASSERT_EQ(mkdir(kMatchLogFile, 0755), 0);
  MatchInProgress(kModeRelayed, true);
  const timeval now = At(kLastTraffic + 6);
  SupervisorTick(now);
  EXPECT_NE(output_.Err().find("matchlog.csv"), std::string::npos) << output_.Err();
  EXPECT_NE(output_.Out().find(MatchEndLine(now)), std::string::npos);
  EXPECT_FALSE(MessagesFlowing(Snap()));
  EXPECT_EQ(Snap().mode, kModeNone);
}

// A capture that stops for good, or a monitor that is stopped, ends the match at once, without the five
// seconds of silence: logged if it qualifies, left alone (no end, no cancellation) otherwise.
TEST_F(SupervisorTest, AStoppedCaptureEndsAQualifiedMatchAtOnce) {
  struct Case {
    const char* what;
    int mode;
    bool logged;
  } cases[] = {
      {"qualified peer-to-peer match", kModePeerToPeer, true},
      {"confirmed relayed match", kModeRelayed, true},
      {"peer-to-peer match not yet qualified", kModePeerToPeer, false},
      {"relayed match not confirmed", kModeRelayed, false},
  };
  for (const MonitorEnd why : {MonitorEnd::kCaptureStopped, MonitorEnd::kStopped}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(why == MonitorEnd::kStopped ? "monitor stopped" : "capture stopped");
      std::remove(kMatchLogFile);
      output_.Clear();
      MatchInProgress(c.mode, c.logged);
      const timeval now = At(kLastTraffic + 1);
      EndMatchInProgress(now, why);
      EXPECT_EQ(test::FileExists(kMatchLogFile), c.logged);
      EXPECT_EQ(output_.Out().find(MatchEndLine(now)) != std::string::npos, c.logged) << output_.Out();
      EXPECT_EQ(output_.Out().find(kCancelText), std::string::npos);
      EXPECT_EQ(MessagesFlowing(Snap()), !c.logged);
    }
  }
}

// A match that falls silent while the player types an answer for its line waits for the answer: ticks go
// on meanwhile, and the line, written once the prompt closes, carries the answer and the time the match
// fell silent.
TEST_F(SupervisorTest, ALoggedMatchWaitsForTheOpenPromptAndCarriesItsAnswer) {
  MatchInProgress(kModePeerToPeer, true);
  SetState(&MatchState::playerTyping, true);

  SupervisorTick(At(kLastTraffic + 6));
  SupervisorTick(At(kLastTraffic + 7));
  EXPECT_FALSE(test::FileExists(kMatchLogFile));
  EXPECT_TRUE(MessagesFlowing(Snap()));

  MatchTracker& tracker = *tracker_;
  tell::OpponentNameTyped name;
  SetText(name.name, "Typed");
  tracker.Tell(name);
  tracker.Tell(tell::ScoreTyped{true, 3, true, 1});
  tracker.Tell(tell::PlayerTyping{false});
  tracker.TakeMessages();

  EXPECT_NE(output_.Out().find(MatchEndLine(At(kLastTraffic + 6))), std::string::npos) << output_.Out();
  const std::vector<std::vector<std::string>> records = test::ParseCsv(test::ReadWholeFile(kMatchLogFile));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1][2], "Typed");
  EXPECT_EQ(records[1][6], "3");
  EXPECT_EQ(records[1][7], "1");
  EXPECT_FALSE(MessagesFlowing(Snap()));
}

// Stopping the monitor does not wait for the player to finish typing: the line goes out at once with what
// the match holds so far, also when a tick had left the match waiting for the answer.
TEST_F(SupervisorTest, AStoppedMonitorLogsTheMatchWithoutWaitingForTheOpenPrompt) {
  for (const bool tickedFirst : {false, true}) {
    SCOPED_TRACE(tickedFirst ? "a tick waited first" : "no tick before");
    std::remove(kMatchLogFile);
    MatchInProgress(kModePeerToPeer, true);
    SetState(&MatchState::playerTyping, true);
    if (tickedFirst) SupervisorTick(At(kLastTraffic + 6));
    EXPECT_FALSE(test::FileExists(kMatchLogFile));

    EndMatchInProgress(At(kLastTraffic + 7), MonitorEnd::kStopped);

    const std::vector<std::vector<std::string>> records = test::ParseCsv(test::ReadWholeFile(kMatchLogFile));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1][2], "ID");
    EXPECT_FALSE(MessagesFlowing(Snap()));
    // The prompt's end later finds no match waiting for it.
    tracker_->Tell(tell::PlayerTyping{false});
    tracker_->TakeMessages();
    EXPECT_EQ(test::ParseCsv(test::ReadWholeFile(kMatchLogFile)).size(), 2u);
  }
}

TEST_F(SupervisorTest, SpeedTestTriggers) {
  struct Case {
    const char* what;
    int64_t quiet;
    bool firstReportDone;
    bool reported;
    int newSpeedTestAfter;
    bool samplesKept;
  } cases[] = {
      {"20 s", 20, true, false, 1, true},
      {"21 s, report not due", 21, true, false, 1, true},
      {"21 s, first report", 21, false, true, 0, false},
      {"30 s, report not due", 30, true, false, 1, true},
      {"31 s, report not due: reset", 31, true, false, 0, false},
      {"31 s, first report", 31, false, true, 0, false},
  };
  const char* server = kBuiltinSpeedServerRows[0].ip;
  for (const Case& c : cases) {
    ClearSpeedActivity();
    output_.Clear();
    Survey().firstReportMade = c.firstReportDone;
    RecordSpeedMessage(server, 1, At(kLastTraffic), 0);
    Survey().activitySinceReport = 1;
    Survey().messagesSinceReport = 5;
    Survey().lastMessageTime.Set(kLastTraffic, 0);

    SupervisorTick(At(kLastTraffic + c.quiet));

    EXPECT_EQ(output_.Out().find("In-game speed test") != std::string::npos, c.reported) << c.what;
    EXPECT_EQ(Survey().activitySinceReport, c.newSpeedTestAfter) << c.what;
    EXPECT_EQ(Survey().messagesSinceReport, c.quiet > 20 ? 0 : 5) << c.what;
    EXPECT_EQ(SpeedResult(Survey().servers[0], 1) == 0, c.samplesKept) << c.what;
  }
}

TEST_F(SupervisorTest, AnUndueSpeedReportIsAskedForEveryTick) {
  Survey().firstReportMade = 1;
  Survey().activitySinceReport = 1;
  Survey().lastMessageTime.Set(kLastTraffic, 0);
  for (int64_t second = 21; second <= 30; ++second) {
    // Traffic counted since the previous tick is dropped by the next one: a quiet spell reports at most once.
    Survey().messagesSinceReport = 999;
    SupervisorTick(At(kLastTraffic + second));
    EXPECT_EQ(Survey().messagesSinceReport, 0) << second;
    EXPECT_EQ(Survey().activitySinceReport, 1) << second;
  }
  EXPECT_EQ(output_.Out(), "");
}

}  // namespace
}  // namespace vantor
