// What the player types about the match (keyboard commands), taken into the match by its owner.
#pragma once

#include "match/tracker_messages.h"

namespace vantor {

class MatchTracker;

// A typed answer changes only what it names. The prompt's end lets a match end that waited for it.
void TakePlayerAnswer(MatchTracker& tracker, const tell::PlayerTyping& answer);
void TakePlayerAnswer(MatchTracker& tracker, const tell::BarsTyped& answer);
void TakePlayerAnswer(MatchTracker& tracker, const tell::BadConnectionTyped& answer);
void TakePlayerAnswer(MatchTracker& tracker, const tell::OpponentNameTyped& answer);
void TakePlayerAnswer(MatchTracker& tracker, const tell::ScoreTyped& answer);
void TakePlayerAnswer(MatchTracker& tracker, const tell::ScanAddressTyped& answer);

}  // namespace vantor
