// A match's figures gathered sample by sample, and the summary worked out from them when it ends.
#include "match/match_tally.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/clock.h"

namespace vantor {
namespace {

// A probe gives up after a second and a peer's answer later than that is damaged traffic, so nothing
// above this is a latency the player could have had.
constexpr int kLongestLatencyMs = kTallyLatencyCounts - 1;

// The latency at the given rank (1 = smallest) among the samples counted.
int32_t LatencyAtRank(const MatchTally& tally, int64_t rank) {
  int64_t seen = 0;
  for (int ms = 0; ms < kTallyLatencyCounts; ++ms) {
    seen += tally.latencyCounts[ms];
    if (seen >= rank) return ms;
  }
  return kLongestLatencyMs;
}

}  // namespace

void MatchTally::Begin(timeval when) {
  *this = MatchTally{};
  firstSeen = when;
  lastSeen = when;
}

void MatchTally::Seen(timeval when) {
  // Datagram times and probe times come from different clocks; the match only ever grows longer.
  if (platform::ToMicros(when) > platform::ToMicros(lastSeen)) lastSeen = when;
}

void MatchTally::AddLatency(int latencyMs) {
  // The counts cannot overflow even in a match that never ends: further samples are left out.
  if (samples == std::numeric_limits<int32_t>::max()) return;
  const int ms = std::clamp(latencyMs, 0, kLongestLatencyMs);
  ++latencyCounts[ms];
  ++samples;
  latencySumMs += ms;
  if (previousMs >= 0) jitterSumMs += std::abs(ms - previousMs);
  previousMs = ms;
}

void MatchTally::AddLoss(int lostMessages, int expectedMessages) {
  // A report that counts more lost than expected, or less than nothing, is not one to add up.
  if (lostMessages < 0 || expectedMessages < lostMessages) return;
  lost += lostMessages;
  expected += expectedMessages;
}

void MatchTally::AddFailedProbe() {
  if (failedProbes < std::numeric_limits<int32_t>::max()) ++failedProbes;
}

MatchSummary Summarise(const MatchTally& tally) {
  MatchSummary summary;
  const int64_t durationUs = platform::ToMicros(tally.lastSeen) - platform::ToMicros(tally.firstSeen);
  summary.durationSeconds = durationUs > 0 ? static_cast<double>(durationUs) / 1e6 : 0.0;
  summary.lost = tally.lost;
  summary.expected = tally.expected;
  summary.lossPercent =
      tally.expected > 0 ? static_cast<double>(tally.lost) * 100.0 / static_cast<double>(tally.expected) : 0.0;
  summary.failedProbes = tally.failedProbes;

  const int64_t n = tally.samples;
  summary.samples = tally.samples;
  if (n == 0) return summary;
  summary.minMs = LatencyAtRank(tally, 1);
  summary.maxMs = LatencyAtRank(tally, n);
  summary.meanMs = static_cast<double>(tally.latencySumMs) / static_cast<double>(n);
  // The middle sample, or the mean of the two middle samples of an even count.
  const int32_t lowerMiddle = LatencyAtRank(tally, (n + 1) / 2);
  const int32_t upperMiddle = LatencyAtRank(tally, n / 2 + 1);
  summary.medianMs = n % 2 == 1 ? lowerMiddle : (lowerMiddle + upperMiddle) / 2.0;
  // Nearest rank: the ceil(0.95 n)-th smallest, in whole numbers so no rounding moves the rank.
  summary.p95Ms = LatencyAtRank(tally, (95 * n + 99) / 100);
  if (n >= 2) summary.jitterMs = static_cast<double>(tally.jitterSumMs) / static_cast<double>(n - 1);
  return summary;
}

}  // namespace vantor
