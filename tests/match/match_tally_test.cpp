// The match summary against figures worked out by hand for small crafted matches.
#include "match/match_tally.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor {
namespace {

timeval At(time_t seconds, suseconds_t micros) {
  timeval when{};
  when.tv_sec = seconds;
  when.tv_usec = micros;
  return when;
}

MatchTally TallyOf(const std::vector<int>& latencies) {
  MatchTally tally;
  tally.Begin(At(1'700'000'000, 0));
  for (int ms : latencies) tally.AddLatency(ms);
  return tally;
}

struct LatencyCase {
  const char* what;
  std::vector<int> samples;  // in the order the match measured them
  int minMs;
  double meanMs;
  double medianMs;
  int p95Ms;
  int maxMs;
  double jitterMs;
};

TEST(MatchTallyTest, LatencyFiguresMatchTheHandWorkedOnes) {
  const LatencyCase cases[] = {
      // Sorted 10 20 30: middle 20; rank ceil(2.85) = 3; jitter (|10-30| + |20-10|) / 2.
      {"odd count", {30, 10, 20}, 10, 20.0, 20.0, 30, 30, 15.0},
      // Sorted 10 20 30 100: median (20 + 30) / 2; mean 160 / 4; jitter (90 + 20 + 10) / 3.
      {"even count", {100, 10, 30, 20}, 10, 40.0, 25.0, 100, 100, 40.0},
      {"even count, half-way median", {10, 11}, 10, 10.5, 10.5, 11, 11, 1.0},
      {"one sample: no jitter", {55}, 55, 55.0, 55.0, 55, 55, -1.0},
      // Counted as 1000 and 500: the maximum, mean and jitter all agree.
      {"beyond a second", {2000, 500}, 500, 750.0, 750.0, 1000, 1000, 500.0},
      {"exactly a second", {1000, 1000}, 1000, 1000.0, 1000.0, 1000, 1000, 0.0},
      {"below zero counts as zero", {-5, 10}, 0, 5.0, 5.0, 10, 10, 10.0},
      {"repeated samples", {7, 7, 7, 7, 7}, 7, 7.0, 7.0, 7, 7, 0.0},
  };
  for (const LatencyCase& c : cases) {
    SCOPED_TRACE(c.what);
    const MatchSummary summary = Summarise(TallyOf(c.samples));
    EXPECT_EQ(summary.samples, static_cast<int32_t>(c.samples.size()));
    EXPECT_EQ(summary.minMs, c.minMs);
    EXPECT_DOUBLE_EQ(summary.meanMs, c.meanMs);
    EXPECT_DOUBLE_EQ(summary.medianMs, c.medianMs);
    EXPECT_EQ(summary.p95Ms, c.p95Ms);
    EXPECT_EQ(summary.maxMs, c.maxMs);
    EXPECT_DOUBLE_EQ(summary.jitterMs, c.jitterMs);
  }
}

// Nearest rank is the ceil(0.95 n)-th smallest: with 1..20 the 19th, with 1..21 the 20th (not the 19th a
// rounded-down rank would give), with 1..100 the 95th.
TEST(MatchTallyTest, NinetyFifthPercentileIsTheNearestRank) {
  const struct {
    int count;
    int p95Ms;
  } cases[] = {{20, 19}, {21, 20}, {100, 95}, {101, 96}, {2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<int> samples;
    for (int ms = c.count; ms >= 1; --ms) samples.push_back(ms);  // descending: the order must not matter
    EXPECT_EQ(Summarise(TallyOf(samples)).p95Ms, c.p95Ms);
  }
}

TEST(MatchTallyTest, AMatchWithoutSamplesHasNoLatencyFigures) {
  MatchTally tally;
  tally.Begin(At(100, 0));
  tally.AddLoss(1, 10);
  const MatchSummary summary = Summarise(tally);
  EXPECT_EQ(summary.samples, 0);
  EXPECT_EQ(summary.minMs, -1);
  EXPECT_EQ(summary.meanMs, -1.0);
  EXPECT_EQ(summary.medianMs, -1.0);
  EXPECT_EQ(summary.p95Ms, -1);
  EXPECT_EQ(summary.maxMs, -1);
  EXPECT_EQ(summary.jitterMs, -1.0);
  EXPECT_DOUBLE_EQ(summary.lossPercent, 10.0);
}

TEST(MatchTallyTest, DurationRunsFromTheFirstToTheLatestTime) {
  MatchTally tally;
  tally.Begin(At(100, 250'000));
  tally.Seen(At(130, 750'000));
  tally.Seen(At(120, 0));  // a probe's clock behind the capture's: the match does not get shorter
  EXPECT_DOUBLE_EQ(Summarise(tally).durationSeconds, 30.5);

  MatchTally unseen;
  unseen.Begin(At(100, 0));
  EXPECT_DOUBLE_EQ(Summarise(unseen).durationSeconds, 0.0);
}

TEST(MatchTallyTest, LossAddsUpOverTheWholeMatch) {
  MatchTally tally;
  tally.Begin(At(100, 0));
  tally.AddLoss(2, 50);
  tally.AddLoss(3, 50);
  tally.AddLoss(5, 3);    // more lost than expected: not a report to count
  tally.AddLoss(-1, 10);  // less than nothing lost: likewise
  tally.AddLoss(0, 0);
  tally.AddFailedProbe();
  tally.AddFailedProbe();
  const MatchSummary summary = Summarise(tally);
  EXPECT_EQ(summary.lost, 5);
  EXPECT_EQ(summary.expected, 100);
  EXPECT_DOUBLE_EQ(summary.lossPercent, 5.0);
  EXPECT_EQ(summary.failedProbes, 2);

  MatchTally quiet;
  quiet.Begin(At(100, 0));
  EXPECT_DOUBLE_EQ(Summarise(quiet).lossPercent, 0.0);
}

TEST(MatchTallyTest, BeginStartsEveryFigureAgain) {
  MatchTally tally = TallyOf({40, 900});
  tally.AddLoss(4, 8);
  tally.AddFailedProbe();
  tally.Begin(At(500, 0));
  tally.AddLatency(30);
  const MatchSummary summary = Summarise(tally);
  EXPECT_EQ(summary.samples, 1);
  EXPECT_EQ(summary.maxMs, 30);
  EXPECT_EQ(summary.jitterMs, -1.0) << "the jitter compared the new match's sample with the old one's";
  EXPECT_EQ(summary.lost, 0);
  EXPECT_EQ(summary.expected, 0);
  EXPECT_EQ(summary.failedProbes, 0);
  EXPECT_DOUBLE_EQ(summary.durationSeconds, 0.0);
}

}  // namespace
}  // namespace vantor
