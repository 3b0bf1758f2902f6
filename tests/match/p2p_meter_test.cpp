// The peer-to-peer loss meter: first message, report windows, loss arithmetic, bells and logging.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/colors.h"
#include "match/match_tracker.h"
#include "match/p2p_meter.h"
#include "match_fixture.h"
#include "support/session_state.h"

namespace vantor {
namespace {

using test::AnnouncementTextAt;
using test::CallHandler;
using test::kLocalPort;
using test::kPeerModeLine;
using test::kRemoteAddress;
using test::kRemotePort;
using test::PeerMessage;

constexpr int64_t kT = test::kCaptureSecond;  // window start: 22:15:00 UTC

// One opponent message with sequence number s, captured ms milliseconds after the window start.
void Message(uint32_t s, int64_t ms) {
  const int64_t micros = kT * 1'000'000 + ms * 1000;
  CallHandler(CountPeerMessage, PeerMessage(s), micros / 1'000'000, micros % 1'000'000);
}

std::string Line(const char* time, int latency, const char* rate, int lost, int span) {
  char text[200];
  std::snprintf(text, sizeof text, "\n%s \x1b[;;1m%s\x1b[0m, \x1b[;;1m%3d\x1b[0mms, Lose:\x1b[;;1m%s%%\x1b[0m %d/%d,",
                time, kRemoteAddress, latency, rate, lost, span);
  return text;
}

class PeerMeterTest : public test::MatchTrackingTest {
 protected:
  // A window that began at kT with sequence number start and has counted all but its last message.
  static void OpenWindow(int32_t start, int32_t countedBefore, int latency, float prevLossRate) {
    NewMatch(kModePeerToPeer);
    SetState(&MatchState::windowFirstSequence, start);
    SetState(&MatchState::messagesReceived, countedBefore);
    SetState(&MatchState::windowStartTime, timeval{kT, 0});
    SetState(&MatchState::currentLatencyMs, latency);
    SetState(&MatchState::lastLossLinePercent, prevLossRate);
  }
};

TEST_F(PeerMeterTest, FirstMessageStartsAndAnnouncesTheMatch) {
  SetState(&MatchState::phase, MatchPhase::kUnderWay);
  Message(100, 0);
  EXPECT_EQ(Out(), AnnouncementTextAt(test::kCaptureSecondShown, kPeerModeLine));
  EXPECT_EQ(Snap().mode, kModePeerToPeer);
  EXPECT_EQ(Snap().windowFirstSequence, 100);
  EXPECT_EQ(Snap().messagesReceived, 1);
  EXPECT_EQ(Snap().opponentPort, kRemotePort);
  EXPECT_EQ(Snap().localPort, kLocalPort);
  EXPECT_EQ(Snap().windowStartTime.tv_sec, kT);
  EXPECT_FALSE(MessagesFlowing(Snap())) << "the reset waits for the next latency response";
}

TEST_F(PeerMeterTest, FirstWindowReportsItsLoss) {
  const struct {
    int counted;  // messages of the window, the first and the last included
    int latency;
    std::string line;
  } cases[] = {
      {90, -1, Line("22:15:04", -1, "10.0", 10, 100)},
      {100, 45, Line("22:15:04", 45, "0.0", 0, 100)},
  };
  for (const auto& c : cases) {
    SetState(&MatchState::windowFirstSequence, -1);  // as after a silence: the next message starts a match
    Message(100, 0);
    SetState(&MatchState::currentLatencyMs, c.latency);
    for (int i = 0; i < c.counted - 2; ++i) Message(101 + i, 1000);
    ClearOut();
    Message(199, 4000);
    EXPECT_EQ(Out(), c.line) << c.counted;
    EXPECT_EQ(Snap().windowFirstSequence, 200);
    EXPECT_EQ(Snap().messagesReceived, 0);
    EXPECT_EQ(Snap().windowStartTime.tv_sec, kT + 4);
  }
}

TEST_F(PeerMeterTest, LaterWindowsPrintALineOnlyWhenTheRateMovesByMoreThanFivePoints) {
  const struct {
    int32_t end;
    int counted;
    float rateBefore;
    std::string line;  // empty: a dot
    float rateAfter;
  } cases[] = {
      {399, 172, 10.0f, "", 10.0f},                                      // 14.0: moved 4
      {399, 169, 10.0f, Line("22:15:04", 45, "15.5", 31, 200), 15.5f},  // moved 5.5
      {399, 191, 10.0f, Line("22:15:04", 45, "4.5", 9, 200), 4.5f},     // moved 5.5 down
      {399, 175, 7.5f, "", 7.5f},                                        // 12.5: moved exactly 5
      {399, 175, 7.25f, Line("22:15:04", 45, "12.5", 25, 200), 12.5f},  // moved 5.25
      // Single precision: 30 / 200.0f * 100 is 15.000001, just over 5 points from 10.
      {399, 170, 10.0f, Line("22:15:04", 45, "15.0", 30, 200), 15.000001f},
      {299, 3, 10.0f, Line("22:15:04", 45, "97.0", 97, 100), 97.0f},
      {299, 2, 10.0f, "", 10.0f},  // 98.0 is never worth a line
  };
  for (const auto& c : cases) {
    ClearOut();
    OpenWindow(200, c.counted - 1, 45, c.rateBefore);
    Message(c.end, 4000);
    EXPECT_EQ(Out(), c.line.empty() ? std::string(console::kDotUnder50) : c.line) << c.counted;
    EXPECT_EQ(Snap().lastLossLinePercent, c.rateAfter) << c.counted;
    EXPECT_EQ(Snap().windowFirstSequence, c.end + 1);
  }
}

TEST_F(PeerMeterTest, ReportsOnceFourSecondsOfCaptureTimeHavePassed) {
  const struct {
    int64_t micros;  // after the window start
    bool reports;
  } cases[] = {{3'999'999, false}, {4'000'000, true}, {60'000'000, true}, {-1'000'000, true}};
  for (const auto& c : cases) {
    ClearOut();
    OpenWindow(100, 0, 45, -1.0f);
    const int64_t at = kT * 1'000'000 + c.micros;
    CallHandler(CountPeerMessage, PeerMessage(101), at / 1'000'000, at % 1'000'000);
    EXPECT_EQ(!Out().empty(), c.reports) << c.micros;
    EXPECT_EQ(Snap().windowFirstSequence, c.reports ? 102 : 100) << c.micros;
    EXPECT_EQ(Snap().messagesReceived, c.reports ? 0 : 1) << c.micros;
  }
}

TEST_F(PeerMeterTest, BellWhenTheNextWindowStartsBetween600And699) {
  const struct {
    uint32_t s;
    bool bell;
  } cases[] = {{598, false}, {599, true}, {698, true}, {699, false}};
  for (const auto& c : cases) {
    ClearOut();
    OpenWindow(static_cast<int32_t>(c.s) - 99, 99, 45, 0.0f);
    Message(c.s, 4000);
    const std::string out = Out();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), c.bell ? 1 : 0) << c.s;
  }
}

TEST_F(PeerMeterTest, MatchIsLoggedOnceTheSequenceReaches2999) {
  const struct {
    uint32_t s;
    bool logged;
  } cases[] = {{2998, false}, {2999, true}, {40000, true}};
  for (const auto& c : cases) {
    OpenWindow(static_cast<int32_t>(c.s) - 99, 99, 45, 0.0f);
    Message(c.s, 4000);
    EXPECT_EQ(QualifiesForLog(Snap()), c.logged) << c.s;
  }
}

TEST_F(PeerMeterTest, SequenceZeroRestartsTheWindowClockButNotItsFirstNumber) {
  OpenWindow(100, 0, 45, -1.0f);
  Message(0, 3000);
  EXPECT_EQ(Snap().windowStartTime.tv_sec, kT + 3);
  EXPECT_EQ(Snap().windowFirstSequence, 100);
  Message(1, 6900);
  EXPECT_EQ(Out(), "") << "3.9 s after the restart";
  // The numbers went below the window's first one: the span wraps, nothing counts as lost.
  Message(2, 7000);
  EXPECT_EQ(Out(), Line("22:15:07", 45, "0.0", 0, 3));
  EXPECT_EQ(Snap().windowFirstSequence, 3);
}

TEST_F(PeerMeterTest, UnknownLatencyGivesTheLowestBandsDot) {
  OpenWindow(100, 99, -1, 0.0f);
  Message(199, 4000);
  EXPECT_EQ(Out(), console::kDotUnder25);
}

TEST_F(PeerMeterTest, MessageTooShortForItsSequenceNumberIsIgnored) {
  CallHandler(CountPeerMessage, PeerMessage(100, 3), kT, 0);
  EXPECT_EQ(Snap().windowFirstSequence, -1);
  EXPECT_EQ(Snap().messagesReceived, 0);
  EXPECT_EQ(Out(), "");
}

}  // namespace
}  // namespace vantor
