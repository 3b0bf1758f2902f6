// The player's answers taken into the match.
#include "match/player_answers.h"

#include "match/supervisor.h"
#include "platform/clock.h"

namespace vantor {
namespace {

// The answers as they stand, for the station's card on the live page.
void PublishAnswers(const MatchState& s, MatchContext& c) {
  PlayerAnswers answers{.when = platform::Now(), .mode = s.mode};
  SetText(answers.opponentName, s.opponentName);
  answers.goals = s.goalsScored;
  answers.conceded = s.goalsConceded;
  answers.bars = s.antennaBars;
  c.Publish(answers);
}

}  // namespace

void TakePlayerAnswer(MatchState& s, MatchContext& c, const tell::PlayerTyping& answer) {
  s.playerTyping = answer.typing;
  if (!answer.typing) EndMatchThatAwaitedAnswer(s, c);
}

void TakePlayerAnswer(MatchState& s, MatchContext& c, const tell::BarsTyped& answer) {
  s.antennaBars = answer.bars;
  PublishAnswers(s, c);
}

void TakePlayerAnswer(MatchState& s, MatchContext& c, const tell::BadConnectionTyped&) {
  s.mode = kModeBadServer;
  PublishAnswers(s, c);
}

void TakePlayerAnswer(MatchState& s, MatchContext& c, const tell::OpponentNameTyped& answer) {
  SetText(s.opponentName, answer.name);
  PublishAnswers(s, c);
}

void TakePlayerAnswer(MatchState& s, MatchContext& c, const tell::ScoreTyped& answer) {
  if (answer.hasGoals) s.goalsScored = answer.goals;
  if (answer.hasConceded) s.goalsConceded = answer.conceded;
  PublishAnswers(s, c);
}

void TakePlayerAnswer(MatchState& s, MatchContext&, const tell::ScanAddressTyped& answer) {
  // The player named the server: it is probed as one this machine talks to; the player's scan is on its way.
  s.opponentAddress = answer.address;
  s.sentToServer = true;
}

}  // namespace vantor
