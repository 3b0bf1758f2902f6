// The player's answers taken into the match.
#include "match/player_answers.h"

#include "match/match_tracker.h"
#include "match/supervisor.h"

namespace vantor {

void TakePlayerAnswer(MatchTracker& tracker, const tell::PlayerTyping& answer) {
  tracker.State().playerTyping = answer.typing;
  if (!answer.typing) EndMatchThatAwaitedAnswer(tracker);
}

void TakePlayerAnswer(MatchTracker& tracker, const tell::BarsTyped& answer) {
  tracker.State().antennaBars = answer.bars;
}

void TakePlayerAnswer(MatchTracker& tracker, const tell::BadConnectionTyped&) {
  tracker.State().mode = kModeBadServer;
}

void TakePlayerAnswer(MatchTracker& tracker, const tell::OpponentNameTyped& answer) {
  SetText(tracker.State().opponentName, answer.name);
}

void TakePlayerAnswer(MatchTracker& tracker, const tell::ScoreTyped& answer) {
  if (answer.hasGoals) tracker.State().goalsScored = answer.goals;
  if (answer.hasConceded) tracker.State().goalsConceded = answer.conceded;
}

void TakePlayerAnswer(MatchTracker& tracker, const tell::ScanAddressTyped& answer) {
  // The player named the server: it is probed as one this machine talks to; the player's scan is on its way.
  tracker.State().opponentAddress = answer.address;
  tracker.State().sentToServer = true;
}

}  // namespace vantor
