// Loss reports from the meters' counts.
#include "match/loss_report.h"

#include "records/match_records.h"
#include "records/record_sink.h"

namespace vantor {

void PublishLossReport(MatchState& state, MatchContext& c, const CountedMessages& counted) {
  LossReport report;
  report.when = counted.when;
  report.mode = counted.mode;
  SetText(report.opponent, counted.opponent.Text().c_str());
  report.latencyMs = state.currentLatencyMs;
  report.lossPercent = counted.lossPercent;
  report.lost = counted.lost;
  report.expected = counted.expected;
  report.line = counted.line;
  // The player is typing at a prompt: a mark now would land in the middle of the answer.
  report.playerTyping = state.playerTyping;
  state.tally.AddLoss(counted.lost, counted.expected);
  c.Publish(report);
}

}  // namespace vantor
