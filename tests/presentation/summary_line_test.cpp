// The --summary line: figures worked out by hand from a few samples, and the latency sparkline.
#include "presentation/summary_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/match_records.h"
#include "records/probe_records.h"
#include "support/captured_output.h"

namespace vantor {
namespace {

timeval At(time_t seconds, suseconds_t micros = 0) {
  timeval when{};
  when.tv_sec = seconds;
  when.tv_usec = micros;
  return when;
}

std::vector<SeriesPoint> Points(const std::vector<int>& values) {
  BoundedSeries series(kSparklinePoints);
  for (size_t i = 0; i < values.size(); ++i) series.Add(static_cast<int64_t>(i) * 1'000'000, values[i]);
  return series.Points();
}

// Samples 30, 31, 35, 100, 40 over 107.6 s, 5 of 200 messages lost:
//   sorted 30 31 35 40 100: min 30, median 35, p95 the ceil(4.75) = 5th smallest = 100, max 100;
//   jitter (1 + 4 + 65 + 60) / 4 = 32.5; loss 5 / 200 = 2.5 %; 107.6 s rounds to 1:48;
//   sparkline from 30 (lowest block) to 100 (full block): level (v - 30) * 7 / 70 gives 0 0 0 7 1.
TEST(SummaryLineTest, FiguresWorkedOutByHand) {
  MatchTally tally;
  tally.Begin(At(1'700'000'000));
  tally.Seen(At(1'700'000'107, 600'000));
  for (int ms : {30, 31, 35, 100, 40}) tally.AddLatency(ms);
  tally.AddLoss(5, 200);
  EXPECT_EQ(SummaryLine(Summarise(tally), Points({30, 31, 35, 100, 40})),
            "Match summary: 1:48, latency 30/35/100/100 ms (min/median/p95/max), jitter 32.5 ms, "
            "loss 2.5% (5/200) \u2581\u2581\u2581\u2588\u2582\n");
  // On a Chinese system the words are Chinese, the figures the same.
  EXPECT_EQ(SummaryLine(Summarise(tally), Points({30, 31, 35, 100, 40}), true),
            "比赛小结：1:48，延迟 30/35/100/100 毫秒（最小/中位数/95百分位/最大），抖动 32.5 毫秒，"
            "丢包率 2.5%（5/200） \u2581\u2581\u2581\u2588\u2582\n");
}

// An even count's median is the mean of the middle two: 40 and 45 give 42.5; one sample has no jitter.
TEST(SummaryLineTest, HalfMillisecondMedianAndMissingFigures) {
  MatchTally tally;
  tally.Begin(At(1'700'000'000));
  tally.Seen(At(1'700'003'725));  // 1:02:05
  for (int ms : {40, 45}) tally.AddLatency(ms);
  EXPECT_EQ(SummaryLine(Summarise(tally), Points({40, 45})),
            "Match summary: 1:02:05, latency 40/42.5/45/45 ms (min/median/p95/max), jitter 5 ms, no loss counted "
            "\u2581\u2588\n");

  MatchTally quiet;
  quiet.Begin(At(1'700'000'000));
  quiet.Seen(At(1'700'000'002));
  quiet.AddLoss(1, 1282);  // 0.078 %: one decimal shows 0.1
  EXPECT_EQ(SummaryLine(Summarise(quiet), {}), "Match summary: 0:02, no latency samples, loss 0.1% (1/1282)\n");
  EXPECT_EQ(SummaryLine(Summarise(quiet), {}, true), "比赛小结：0:02，无延迟采样，丢包率 0.1%（1/1282）\n");
  EXPECT_EQ(SummaryLine(Summarise(tally), {}, true),
            "比赛小结：1:02:05，延迟 40/42.5/45/45 毫秒（最小/中位数/95百分位/最大），抖动 5 毫秒，未统计丢包\n");
}

TEST(SummaryLineTest, Sparkline) {
  const struct {
    std::vector<int> values;
    int width;
    std::string blocks;
  } cases[] = {
      {{}, 24, ""},
      {{40, 40, 40}, 24, "\u2581\u2581\u2581"},  // one latency all match long: the lowest block
      {{0, 1000}, 24, "\u2581\u2588"},
      {{10, 20, 30, 40, 50, 60, 70, 80}, 8,
       "\u2581\u2582\u2583\u2584\u2585\u2586\u2587\u2588"},
      // Twice as many points as blocks: each block shows the higher of its two, so the spike stays.
      {{10, 10, 10, 90, 10, 10, 10, 10}, 4, "\u2581\u2588\u2581\u2581"},
      {{10, 20, 30}, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Sparkline(Points(c.values), c.width), c.blocks);
}

// The presenter adds the line only below a logged match's end, from the samples of that match alone.
TEST(SummaryLineTest, PresenterWritesBelowALoggedEndOnly) {
  test::CapturedOutput output;
  SummaryLinePresenter presenter;
  presenter.On(PeerLatency{At(1'700'000'000), 90, 3});
  presenter.On(PeerLatencySample{At(1'700'000'001), 95});
  MatchEnded unlogged;
  unlogged.logged = false;
  presenter.On(unlogged);
  EXPECT_EQ(output.Out(), "");

  presenter.On(ProbeSample{At(1'700'000'100), 20});
  presenter.On(ProbeSample{At(1'700'000'101), 60});
  MatchTally tally;
  tally.Begin(At(1'700'000'100));
  tally.Seen(At(1'700'000'101));
  tally.AddLatency(20);
  tally.AddLatency(60);
  MatchEnded logged;
  logged.logged = true;
  logged.summary = Summarise(tally);
  presenter.On(logged);
  EXPECT_EQ(output.Out(),
            "Match summary: 0:01, latency 20/40/60/60 ms (min/median/p95/max), jitter 40 ms, no loss counted "
            "\u2581\u2588\n");
  EXPECT_EQ(output.Err(), "");
}

}  // namespace
}  // namespace vantor
