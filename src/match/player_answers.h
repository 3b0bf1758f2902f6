// What the player types about the match (keyboard commands), taken into the match by its owner.
#pragma once

#include "match/match_context.h"
#include "match/match_state.h"
#include "match/tracker_messages.h"

namespace vantor {

// A typed answer changes only what it names. The prompt's end lets a match end that waited for it.
void TakePlayerAnswer(MatchState& s, MatchContext& c, const tell::PlayerTyping& answer);
void TakePlayerAnswer(MatchState& s, MatchContext& c, const tell::BarsTyped& answer);
void TakePlayerAnswer(MatchState& s, MatchContext& c, const tell::BadConnectionTyped& answer);
void TakePlayerAnswer(MatchState& s, MatchContext& c, const tell::OpponentNameTyped& answer);
void TakePlayerAnswer(MatchState& s, MatchContext& c, const tell::ScoreTyped& answer);
void TakePlayerAnswer(MatchState& s, MatchContext& c, const tell::ScanAddressTyped& answer);
// Taken by the tracker itself (it chooses among the stations): nothing in a match.
inline void TakePlayerAnswer(MatchState&, MatchContext&, const tell::KeysStationChosen&) {}

}  // namespace vantor
