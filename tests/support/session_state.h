// Reading and setting the match of the test's own tracker (test_tracker.h), as its owner.
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>

#include "match/announcement.h"
#include "match/match_end.h"
#include "match/match_progress.h"
#include "match/match_tracker.h"
#include "platform/clock.h"
#include "support/test_tracker.h"

namespace vantor {

// The match of the keyboard's station (the one station of most tests; made when there is none yet), as its
// owner may change it.
inline MatchState& KeysMatch(MatchTracker& tracker) {
  return tracker.OnStation([](MatchState& s, MatchContext&) -> MatchState& { return s; });
}
inline MatchState& KeysMatch() { return KeysMatch(test::CurrentTracker()); }

// A step of the keyboard's station, with its context.
template <class Step>
decltype(auto) OnKeysStation(Step&& step) {
  return test::CurrentTracker().OnStation(step);
}

// The match as it is now.
inline MatchState Snap() { return KeysMatch(); }
// The match as its end record would carry it now, logged.
inline MatchEnded SnapEnd() { return MakeMatchEnd(Snap(), {}, true, UnloggedReason::kNone); }

// Sets one value of the match, and publishes the view the other threads read.
template <class Field, class Value>
void SetState(Field MatchState::*field, const Value& value) {
  KeysMatch().*field = value;
  test::CurrentTracker().PublishView();
}

// Sets one text of the match (cut to fit).
template <size_t N>
void SetState(char (MatchState::*field)[N], const char* text) {
  SetText(KeysMatch().*field, text);
  test::CurrentTracker().PublishView();
}

// Sets one address of the match from its text ("" for none).
inline void SetState(Address MatchState::*field, const char* text) {
  KeysMatch().*field = Address::FromText(text);
  test::CurrentTracker().PublishView();
}

// A new match of the given mode, as the tracker starts one.
inline void NewMatch(int mode) {
  test::CurrentTracker().StartNewMatch(mode, platform::Now());
  test::CurrentTracker().PublishView();
}

// One latency sample into the match's histogram.
inline void AddToHistogram(int ms) { AddLatencyToHistogram(KeysMatch(), ms); }

// The request times of the keyboard's station.
inline int32_t RequestTimeGet(uint32_t index) {
  return OnKeysStation([index](MatchState&, MatchContext& c) { return c.RequestTime(index); });
}
inline void RequestTimeSet(uint32_t index, int32_t micros) {
  OnKeysStation([index, micros](MatchState&, MatchContext& c) { c.SetRequestTime(index, micros); });
}
inline void RequestTimeClearAll() {
  OnKeysStation([](MatchState&, MatchContext& c) { c.ForgetRequests(); });
}

// The tracker's settings, and a change of one of them.
inline const TrackerSettings& Settings() { return test::CurrentTracker().Settings(); }
template <class Value>
void ChangeSetting(MatchTracker& tracker, Value TrackerSettings::*field, Value value) {
  TrackerSettings settings = tracker.Settings();
  settings.*field = value;
  tracker.ChangeSettings(settings);
}
template <class Value>
void ChangeSetting(Value TrackerSettings::*field, Value value) {
  ChangeSetting(test::CurrentTracker(), field, value);
}

// The steps as tests call them on the test's tracker: on the keyboard's station.
inline void AnnounceOpponent(MatchTracker& tracker, const Address& opponent, const Address& local) {
  tracker.OnStation([&](MatchState& s, MatchContext& c) { AnnounceOpponent(s, c, opponent, local); });
}
inline void ReportUnloggedEnd(MatchTracker& tracker, UnloggedReason reason) {
  tracker.OnStation([reason](MatchState& s, MatchContext& c) { ReportUnloggedEnd(s, c, reason); });
}

// The tracker's tick, and its end of the match in progress.
inline void SupervisorTick(timeval now) { test::CurrentTracker().Tick(now); }
inline void EndMatchInProgress(timeval now, MonitorEnd why) { test::CurrentTracker().EndMatchInProgress(now, why); }

}  // namespace vantor
