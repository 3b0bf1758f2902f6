// One counted window or group of a match, as a record: the meters decide the figures, this hands them on.
#pragma once

#include <sys/time.h>

#include "match/match_context.h"
#include "match/match_state.h"

namespace vantor {


// What a meter found for one window (peer-to-peer) or group (relayed).
struct CountedMessages {
  timeval when{};
  int32_t mode = kModeNone;  // the meter's mode: it decides how the line looks
  Address opponent;
  float lossPercent = 0.0f;
  int lost = 0;
  int expected = 0;
  bool line = false;  // worth a line of its own rather than a mark
};

// Adds the counts to the match's figures and publishes the loss report, with the latest latency and
// whether the player is typing at a prompt.
void PublishLossReport(MatchState& state, MatchContext& c, const CountedMessages& counted);

}  // namespace vantor
