// The player's answers taken into the match.
#include "match/player_answers.h"

#include "match/supervisor.h"

namespace vantor {

void TakePlayerAnswer(MatchState& s, MatchContext& c, const tell::PlayerTyping& answer) {
  s.playerTyping = answer.typing;
  if (!answer.typing) EndMatchThatAwaitedAnswer(s, c);
}

void TakePlayerAnswer(MatchState& s, MatchContext&, const tell::BarsTyped& answer) {
  s.antennaBars = answer.bars;
}

void TakePlayerAnswer(MatchState& s, MatchContext&, const tell::BadConnectionTyped&) {
  s.mode = kModeBadServer;
}

void TakePlayerAnswer(MatchState& s, MatchContext&, const tell::OpponentNameTyped& answer) {
  SetText(s.opponentName, answer.name);
}

void TakePlayerAnswer(MatchState& s, MatchContext&, const tell::ScoreTyped& answer) {
  if (answer.hasGoals) s.goalsScored = answer.goals;
  if (answer.hasConceded) s.goalsConceded = answer.conceded;
}

void TakePlayerAnswer(MatchState& s, MatchContext&, const tell::ScanAddressTyped& answer) {
  // The player named the server: it is probed as one this machine talks to; the player's scan is on its way.
  s.opponentAddress = answer.address;
  s.sentToServer = true;
}

}  // namespace vantor
