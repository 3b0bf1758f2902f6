// Gathers, record by record, what a match report shows of each match: its timelines, histogram and summary.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "records/match_records.h"
#include "presentation/report_series.h"
#include "records/record_sink.h"

namespace vantor {

// Room for each timeline of the match under way; a longer match folds its points (report_series.h).
inline constexpr size_t kGatheredLatencyPoints = 8192;
inline constexpr size_t kGatheredLossPoints = 8192;
inline constexpr size_t kGatheredMarks = 4096;
// Finished matches kept for the report; beyond it the oldest go, so weeks of monitoring stay in bounds.
inline constexpr size_t kGatheredMatchesMax = 5000;

// One match as the report shows it.
struct GatheredMatch {
  int64_t startUs = 0;  // first record of the match
  int64_t endUs = 0;    // its end, or its last record when the end never came
  int32_t mode = kModeNone;
  std::string opponent;  // the opponent's (peer-to-peer) or the relay server's address
  uint16_t port = 0;
  std::string location;
  AddressOperator networkOperator;
  bool ended = false;  // a match end was seen; without it the figures below are unknown
  bool logged = false;
  UnloggedReason reason = UnloggedReason::kNone;
  MatchSummary summary;
  int32_t histogram[kHistogramBuckets] = {};
  std::vector<SeriesPoint> latency;       // samples and successful probes, ms
  std::vector<SeriesPoint> failures;      // failed probes
  std::vector<SeriesPoint> loss;          // loss reports, hundredths of a percent; flagged: with a console line
  std::vector<SeriesPoint> fluctuations;  // latency fluctuation marks, ms
  int64_t latencyCount = 0;               // before any folding
  int64_t failureCount = 0;
  int64_t lossCount = 0;
  int64_t lossLines = 0;
  int64_t fluctuationCount = 0;
  std::string station;  // the station that played it: its name, or its address; "" when unknown
};

using GatheredMatches = std::vector<std::shared_ptr<const GatheredMatch>>;

// A presenter that keeps every match it is handed. Records come from the capture, the server monitor and
// the supervisor at once; the match under way takes a short lock per record and never allocates, a
// finished match is moved to the list under a lock of its own.
class MatchGatherer : public Presenter<MatchGatherer> {
 public:
  MatchGatherer();
  ~MatchGatherer() override;

  void Handle(const MatchAnnounced& record);
  void Handle(const PeerLatency& record);
  void Handle(const PeerLatencySample& record);
  void Handle(const LatencyFluctuation& record);
  void Handle(const LossReport& record);
  virtual void Handle(const MatchEnded& record);  // the --html file rewrites its page after it
  void Handle(const ProbeSample& record);
  void Handle(const ProbeFailed& record);

  // The report draws the match's latency, loss and probes; these have no place on it.
  using Ignores = RecordTypes<MatchBell, RelayConfirming, RelayResumed, MatchCancelled, PlayerAnswers, ServerLatencyFirst, ScanResult,
                              ProbeProblem, SpeedServerFound, SpeedReport, CaptureDrops, OutputFellBehind>;

  // From here on a finished match's address is kHiddenAddress (--hide-addresses). Before any record.
  void HideAddresses() { hideAddresses_ = true; }

  // From here on only the matches of this station (its name or its address; --only-station). Before any
  // record.
  void OnlyStation(std::string station) { onlyStation_ = std::move(station); }

  // A match that never ended (the recording stopped first) is kept as it is.
  void CloseOpenMatch();

  // The finished matches so far, in the order they ended.
  GatheredMatches Finished() const;
  // Finished matches no longer held: the earliest, beyond kGatheredMatchesMax.
  uint64_t LeftOut() const;

 private:
  struct OpenMatch;
  // Whether the report takes the station's records (--only-station).
  bool Wanted(const StationStamp& station) const;
  // The open match of the station (made the first time the station is seen); the caller holds openLock_.
  OpenMatch& OpenOf(const StationStamp& station);
  // Starts a match of the station when none is open; the caller holds openLock_.
  OpenMatch& Open(const StationStamp& station, timeval when);
  void Touch(OpenMatch& open, timeval when);
  void AddLatency(const StationStamp& station, timeval when, int latencyMs);
  std::shared_ptr<GatheredMatch> TakeOpenMatch(OpenMatch& open);
  void Keep(std::shared_ptr<GatheredMatch> match);

  mutable std::mutex openLock_;
  // Each station's match under way, one each: stations play side by side.
  std::vector<std::unique_ptr<OpenMatch>> open_;
  std::string onlyStation_;
  mutable std::mutex finishedLock_;
  GatheredMatches finished_;
  bool hideAddresses_ = false;
  uint64_t leftOut_ = 0;
};

}  // namespace vantor
