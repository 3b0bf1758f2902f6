// The figures of a whole match, gathered as it runs, and the summary worked out from them at its end.
#pragma once

#include <sys/time.h>

#include <cstdint>

namespace vantor {

// Latencies are whole milliseconds, one count per millisecond from 0 to 1000. The monitor never measures
// more than 1000 ms (a probe gives up after a second), so a larger sample counts as 1000 and a negative one
// as 0, in every figure: the summary's mean and jitter agree with its maximum.
inline constexpr int kTallyLatencyCounts = 1001;

// Everything the summary needs, in fixed room: taking a sample allocates nothing.
struct MatchTally {
  timeval firstSeen{};   // capture time the match began
  timeval lastSeen{};    // capture time of its latest datagram or probe
  int32_t latencyCounts[kTallyLatencyCounts] = {};
  int32_t samples = 0;
  int64_t latencySumMs = 0;
  int32_t previousMs = -1;   // the latest sample, -1 before the first
  int64_t jitterSumMs = 0;   // sum of |sample - previous sample|
  int64_t lost = 0;          // over every loss report of the match
  int64_t expected = 0;
  int32_t failedProbes = 0;

  void Begin(timeval when);  // a new match: every figure starts again
  void Seen(timeval when);   // moves lastSeen on; an earlier time leaves it
  void AddLatency(int latencyMs);
  void AddLoss(int lostMessages, int expectedMessages);  // left out when lost < 0 or lost > expected
  void AddFailedProbe();
};

// A finished match in figures. Latency figures are -1 (or -1.0) without a sample. The median of an even
// count is the mean of its two middle samples; the 95th percentile is the nearest rank, the
// ceil(0.95 n)-th smallest sample; the duration runs from firstSeen to lastSeen.
struct MatchSummary {
  double durationSeconds = 0.0;
  int32_t samples = 0;
  int32_t minMs = -1;
  double meanMs = -1.0;
  double medianMs = -1.0;
  int32_t p95Ms = -1;
  int32_t maxMs = -1;
  double jitterMs = -1.0;  // mean absolute difference of consecutive samples; -1 with fewer than two
  int64_t lost = 0;
  int64_t expected = 0;
  double lossPercent = 0.0;  // 0 when nothing was expected
  int32_t failedProbes = 0;
};

MatchSummary Summarise(const MatchTally& tally);

}  // namespace vantor
