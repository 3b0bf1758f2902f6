// A presenter for tests that keeps every match end it is handed, beside the program's own presenters.
#pragma once

#include <mutex>
#include <vector>

#include "records/match_records.h"
#include "location/opponent_locations.h"
#include "presentation/console_presenter.h"
#include "presentation/match_log.h"
#include "records/record_sink.h"
#include "support/session_reset.h"

namespace vantor::test {

class MatchEndCollector : public Presenter<MatchEndCollector> {
 public:
  MatchEndCollector() = default;
  ~MatchEndCollector() override { SetRecordSinks({&TheMatchLogWriter(), &TheConsolePresenter()}, &TestLocations()); }
  MatchEndCollector(const MatchEndCollector&) = delete;
  MatchEndCollector& operator=(const MatchEndCollector&) = delete;

  // Installs it after the log writer and the console, as the event stream is.
  void Install() { SetRecordSinks({&TheMatchLogWriter(), &TheConsolePresenter(), this}, &TestLocations()); }

  using Ignores = RecordTypes<MatchAnnounced, MatchBell, PeerLatency, PeerLatencySample, LatencyFluctuation, LossReport,
                              RelayConfirming, RelayResumed, MatchCancelled, ServerLatencyFirst, ProbeSample,
                              ProbeFailed, ScanResult, ProbeProblem, SpeedServerFound, SpeedReport, CaptureDrops>;
  void Handle(const MatchEnded& ended) {
    std::lock_guard<std::mutex> lock(lock_);
    ends_.push_back(ended);
  }
  std::vector<MatchEnded> Ends() const {
    std::lock_guard<std::mutex> lock(lock_);
    return ends_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<MatchEnded> ends_;
};

}  // namespace vantor::test
