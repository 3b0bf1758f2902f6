// Shows every record on the console, in the monitor's own words and colours.
#pragma once

#include "records/record_sink.h"
#include "records/station.h"

namespace vantor {

class ConsolePresenter : public Presenter<ConsolePresenter> {
 public:
  void Handle(const MatchAnnounced& record);
  void Handle(const MatchBell& record);
  void Handle(const PeerLatency& record);
  void Handle(const LatencyFluctuation& record);
  void Handle(const LossReport& record);
  void Handle(const RelayConfirming& record);
  void Handle(const RelayResumed& record);
  void Handle(const MatchCancelled& record);
  void Handle(const MatchEnded& record);
  void Handle(const ServerLatencyFirst& record);
  void Handle(const ProbeSample& record);
  void Handle(const ProbeFailed& record);
  void Handle(const ScanResult& record);
  void Handle(const ProbeProblem& record);
  void Handle(const SpeedServerFound& record);
  void Handle(const SpeedReport& record);
  void Handle(const CaptureDrops& record);

  // Every latency sample would flood the console: the loss lines carry the latency. What the output left
  // out is told apart (OutputBehindNotice), whether the console is shown or not.
  using Ignores = RecordTypes<PeerLatencySample, PlayerAnswers, OutputFellBehind>;

  // Live, bells in a row ring one by one, each after its pause; a newer match's announcement or bell makes
  // the bells still waiting pointless.
  int PauseBeforeMs(const Record& record) const override;
  bool MayBeOutdated(const Record& record) const override;
  bool Outdates(const Record& later, const Record& earlier) const override;

  // Whether every line of a match names its station: from the second station's announcement on, or always
  // (--station named one). Start-up only, before the output threads; ForgetStations also for tests.
  void LabelStations(bool always);
  void ForgetStations();

 private:
  // The label of a station's line ("[sofa] ", "[198.18.7.11] "), "" while lines need none.
  const char* Label(const StationStamp& station);
  void SeeStation(const StationStamp& station);

  bool alwaysLabel_ = false;
  bool labelling_ = false;
  char firstStation_[sizeof StationStamp{}.address] = "";
  char label_[sizeof StationStamp{}.address + 4] = "";
};

// The program's console presenter.
ConsolePresenter& TheConsolePresenter();

}  // namespace vantor
