// Reading and setting the match of the test's own tracker (test_tracker.h), as its owner.
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>

#include "match/match_end.h"
#include "match/match_progress.h"
#include "match/match_tracker.h"
#include "platform/clock.h"
#include "support/test_tracker.h"

namespace vantor {

// The match as it is now.
inline MatchState Snap() { return test::CurrentTracker().State(); }
// The match as its end record would carry it now, logged.
inline MatchEnded SnapEnd() { return MakeMatchEnd(Snap(), {}, true, UnloggedReason::kNone); }

// Sets one value of the match, and publishes the view the other threads read.
template <class Field, class Value>
void SetState(Field MatchState::*field, const Value& value) {
  test::CurrentTracker().State().*field = value;
  test::CurrentTracker().PublishView();
}

// Sets one text of the match (cut to fit).
template <size_t N>
void SetState(char (MatchState::*field)[N], const char* text) {
  SetText(test::CurrentTracker().State().*field, text);
  test::CurrentTracker().PublishView();
}

// Sets one address of the match from its text ("" for none).
inline void SetState(Address MatchState::*field, const char* text) {
  test::CurrentTracker().State().*field = Address::FromText(text);
  test::CurrentTracker().PublishView();
}

// A new match of the given mode, as the tracker starts one.
inline void NewMatch(int mode) {
  test::CurrentTracker().StartNewMatch(mode, platform::Now());
  test::CurrentTracker().PublishView();
}

// One latency sample into the match's histogram.
inline void AddToHistogram(int ms) { AddLatencyToHistogram(test::CurrentTracker().State(), ms); }

// The tracker's request times.
inline int32_t RequestTimeGet(uint32_t index) { return test::CurrentTracker().Requests().Get(index); }
inline void RequestTimeSet(uint32_t index, int32_t micros) { test::CurrentTracker().Requests().Set(index, micros); }
inline void RequestTimeClearAll() { test::CurrentTracker().Requests().ClearAll(); }

// The tracker's settings.
inline TrackerSettings& Settings() { return test::CurrentTracker().Settings(); }

// The tracker's tick, and its end of the match in progress.
inline void SupervisorTick(timeval now) { test::CurrentTracker().Tick(now); }
inline void EndMatchInProgress(timeval now, MonitorEnd why) { test::CurrentTracker().EndMatchInProgress(now, why); }

}  // namespace vantor
