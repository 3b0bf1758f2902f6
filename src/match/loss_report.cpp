// Loss reports from the meters' counts.
#include "match/loss_report.h"

#include "records/match_records.h"
#include "match/match_tracker.h"
#include "records/record_sink.h"

namespace vantor {

void PublishLossReport(MatchTracker& tracker, const CountedMessages& counted) {
  MatchState& state = tracker.State();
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
  tracker.Publish(report);
}

}  // namespace vantor
