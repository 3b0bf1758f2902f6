// The figures of a whole match, gathered as it runs, and the summary worked out from them at its end.
#pragma once

#include <sys/time.h>

#include <cstdint>

#include "records/match_records.h"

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

// The summary of a finished match (records/match_records.h): the duration runs from firstSeen to lastSeen.
MatchSummary Summarise(const MatchTally& tally);

}  // namespace vantor
