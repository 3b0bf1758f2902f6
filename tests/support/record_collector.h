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
#include "support/test_tracker.h"

namespace vantor::test {

class MatchEndCollector : public Presenter<MatchEndCollector> {
 public:
  MatchEndCollector() = default;
  ~MatchEndCollector() override {
    if (output_ != nullptr) UseTestPresenters(*output_);
  }
  MatchEndCollector(const MatchEndCollector&) = delete;
  MatchEndCollector& operator=(const MatchEndCollector&) = delete;

  // Puts it after the log writer and the console, as the event stream is, among the presenters of the
  // test's tracker until it goes.
  void Install(RecordOutput& output = CurrentTracker().Output()) {
    output_ = &output;
    output.SetPresenters({&TheMatchLogWriter(), &TheConsolePresenter(), this}, &TestLocations());
  }

  using Ignores = RecordTypes<MatchAnnounced, MatchBell, PeerLatency, PeerLatencySample, LatencyFluctuation, LossReport,
                              RelayConfirming, RelayResumed, MatchCancelled, PlayerAnswers, ServerLatencyFirst, ProbeSample,
                              ProbeFailed, ScanResult, ProbeProblem, SpeedServerFound, SpeedReport, CaptureDrops,
                              OutputFellBehind>;
  void Handle(const MatchEnded& ended) {
    std::lock_guard<std::mutex> lock(lock_);
    ends_.push_back(ended);
  }
  std::vector<MatchEnded> Ends() const {
    std::lock_guard<std::mutex> lock(lock_);
    return ends_;
  }

 private:
  RecordOutput* output_ = nullptr;
  mutable std::mutex lock_;
  std::vector<MatchEnded> ends_;
};

}  // namespace vantor::test
