// What the analysis of a capture file found, for standard error at its end: matches logged and not, and why.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "records/record_sink.h"

namespace vantor {

// Counts the frames of a recording the analysis went through.
struct FramesAnalysed {
  int64_t framesRead = 0;     // every frame in the file
  int64_t gameDatagrams = 0;  // those the capture filter passed: the game's and the speed test's UDP
};

class AnalysisFindings : public Presenter<AnalysisFindings> {
 public:
  void Handle(const MatchEnded& record);
  using Ignores = RecordTypes<MatchAnnounced, MatchBell, PeerLatency, PeerLatencySample, LatencyFluctuation, LossReport,
                              RelayConfirming, RelayResumed, MatchCancelled, PlayerAnswers, ServerLatencyFirst, ProbeSample,
                              ProbeFailed, ScanResult, ProbeProblem, SpeedServerFound, SpeedReport, CaptureDrops,
                              OutputFellBehind>;

  // "Analysed FILE: 1200 frames read, 1180 game datagrams, 3 matches found, 2 logged, 1 not logged" and a
  // line for each match not logged with the reason; every line ends in a newline. When more than one
  // station played, a line per station follows the first ("  sofa: 2 matches found, 2 logged, 0 not
  // logged"), and each match not logged names its station.
  std::string Text(const std::string& file, const FramesAnalysed& frames) const;

 private:
  mutable std::mutex lock_;
  struct StationCount {
    std::string station;  // its name, or its address
    int64_t logged = 0;
    int64_t unlogged = 0;
  };
  struct Unlogged {
    std::string station;
    std::string line;
  };
  int64_t logged_ = 0;
  std::vector<Unlogged> unlogged_;        // one line each, in the order they ended
  std::vector<StationCount> stations_;    // in the order their first match ended
};

}  // namespace vantor
