// Shows every record on the console, in the monitor's own words and colours.
#pragma once

#include "records/record_sink.h"

namespace vantor {

class ConsolePresenter : public RecordSink {
 public:
  void On(const MatchAnnounced& record) override;
  void On(const MatchBell& record) override;
  void On(const PeerLatency& record) override;
  void On(const LatencyFluctuation& record) override;
  void On(const LossReport& record) override;
  void On(const RelayConfirming& record) override;
  void On(const RelayResumed& record) override;
  void On(const MatchCancelled& record) override;
  void On(const MatchEnded& record) override;
  void On(const ServerLatencyFirst& record) override;
  void On(const ProbeSample& record) override;
  void On(const ProbeFailed& record) override;
  void On(const ScanResult& record) override;
  void On(const ProbeProblem& record) override;
  void On(const SpeedServerFound& record) override;
  void On(const SpeedReport& record) override;
};

// The program's console presenter.
ConsolePresenter& TheConsolePresenter();

}  // namespace vantor
