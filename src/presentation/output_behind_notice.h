// Tells the player on standard error that the output fell behind the capture, and how much it left out.
#pragma once

#include "records/record_sink.h"

namespace vantor {

// In a lane of its own, so that the notice comes whichever output is the slow one, and whether the console
// is shown (not with --json -) or not. A console that is itself stopped holds the notice too.
class OutputBehindNotice : public Presenter<OutputBehindNotice> {
 public:
  void Handle(const OutputFellBehind& record);
  using Ignores = RecordTypes<MatchAnnounced, MatchBell, PeerLatency, PeerLatencySample, LatencyFluctuation, LossReport,
                              RelayConfirming, RelayResumed, MatchCancelled, PlayerAnswers, MatchEnded, ServerLatencyFirst,
                              ProbeSample, ProbeFailed, ScanResult, ProbeProblem, SpeedServerFound, SpeedReport,
                              CaptureDrops>;
};

}  // namespace vantor
