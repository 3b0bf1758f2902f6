// The console texts of the records that have no other test of their own text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "records/match_records.h"
#include "records/output_records.h"
#include "records/probe_records.h"
#include "presentation/console_presenter.h"
#include "presentation/output_behind_notice.h"
#include "support/captured_output.h"

namespace vantor {
namespace {

constexpr const char* kHeading =
    "\nServer quality statiscs(<50ms, 50~100, 100~150, 150~200, 200~250, 250~300, >300):  ";

// 2023/11/14 22:13:20 UTC.
constexpr timeval kEnd{1'700'000'000, 250'000};

TEST(ConsolePresenterTest, ALoggedMatchEndShowsTheFirstTenHistogramCountsThenTheUtcEnd) {
  test::CapturedOutput output;
  MatchEnded ended;
  ended.when = kEnd;
  ended.logged = true;
  TheConsolePresenter().On(ended);
  EXPECT_EQ(output.Out(), std::string(kHeading) + "0 0 0 0 0 0 0 0 0 0 \nUTC:2023/11/14 22:13:20\tMatch ends\n");

  output.Clear();
  ended.latencyHistogram[0] = 12;
  ended.latencyHistogram[3] = 1;
  ended.latencyHistogram[9] = 2;
  ended.latencyHistogram[10] = 7;  // not shown
  TheConsolePresenter().On(ended);
  EXPECT_EQ(output.Out(), std::string(kHeading) + "12 0 0 1 0 0 0 0 0 2 \nUTC:2023/11/14 22:13:20\tMatch ends\n");
}

TEST(ConsolePresenterTest, AMatchThatWasNotLoggedEndsWithoutAWord) {
  test::CapturedOutput output;
  for (const UnloggedReason reason : {UnloggedReason::kCancelledBeforeConfirmation,
                                      UnloggedReason::kNeverReachedLoggingPoint, UnloggedReason::kReplacedByNewMatch,
                                      UnloggedReason::kCaptureEnded}) {
    MatchEnded ended;
    ended.when = kEnd;
    ended.reason = reason;
    TheConsolePresenter().On(ended);
  }
  EXPECT_EQ(output.Out(), "");
  EXPECT_EQ(output.Err(), "");
}

TEST(ConsolePresenterTest, ProbeProblemsKeepTheirStreamAndWords) {
  const struct {
    ProbeProblem::Kind kind;
    int port;
    int error;
    const char* subject;
    const char* out;
    const char* err;
  } cases[] = {
      {ProbeProblem::Kind::kScanSocket, 30123, 24, "", "", "Failed to create 30123's INET socket, error 24\n"},
      {ProbeProblem::Kind::kUnknownHost, 0, -2, "not.an.ip", "", "tcpping: unknown host not.an.ip (error -2)\n"},
      {ProbeProblem::Kind::kSocketOption, 0, 22, "SO_RCVTIMEO", "", "Failed setsockopt SO_RCVTIMEO, error 22\n"},
      {ProbeProblem::Kind::kBadAddress, 0, 0, "300.1.1.1", "inet_pton error for 300.1.1.1\n", ""},
      {ProbeProblem::Kind::kProbeSocket, 0, 24, "", "", "Failed to create INET socket, error 24\n"},
  };
  for (const auto& c : cases) {
    test::CapturedOutput output;
    ProbeProblem problem;
    problem.kind = c.kind;
    problem.port = c.port;
    problem.error = c.error;
    std::snprintf(problem.subject, sizeof problem.subject, "%s", c.subject);
    TheConsolePresenter().On(problem);
    EXPECT_EQ(output.Out(), c.out);
    EXPECT_EQ(output.Err(), c.err);
  }
}

// Live, a bell waits its own pause in the console's lane; a record of a newer match (its announcement or
// its bells) makes the bells still waiting pointless, anything else does not.
TEST(ConsolePresenterTest, BellsAskTheirPauseAndANewerMatchOutdatesThem) {
  const ConsolePresenter& console = TheConsolePresenter();
  const MatchBell bell{{}, 300, 7};
  EXPECT_EQ(console.PauseBeforeMs(bell), 300);
  EXPECT_TRUE(console.MayBeOutdated(bell));
  EXPECT_EQ(console.PauseBeforeMs(MatchAnnounced{}), 0);
  EXPECT_FALSE(console.MayBeOutdated(MatchAnnounced{}));
  MatchAnnounced same;
  same.number = 7;
  MatchAnnounced newer;
  newer.number = 8;
  const struct {
    const char* what;
    Record later;
    bool outdates;
  } cases[] = {
      {"its own announcement", same, false},
      {"a newer announcement", newer, true},
      {"a bell of its own match", MatchBell{{}, 500, 7}, false},
      {"a bell of a newer match", MatchBell{{}, 0, 8}, true},
      {"a loss report", LossReport{}, false},
      {"the end of the match before", MatchEnded{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(console.Outdates(c.later, bell), c.outdates) << c.what;
}

TEST(OutputBehindNoticeTest, SaysOnStandardErrorHowManyReportsTheOutputLeftOut) {
  test::CapturedOutput output;
  OutputBehindNotice notice;
  notice.On(OutputFellBehind{{}, 1500, 1});
  notice.On(OutputFellBehind{{}, 3, 4});
  EXPECT_EQ(output.Out(), "");
  EXPECT_EQ(output.Err(),
            "\nThe output fell behind: 1500 reports were left out in the last second\n"
            "\nThe output fell behind: 3 reports were left out in the last 4 seconds\n");
}

}  // namespace
}  // namespace vantor
