// The match log: one comma-separated line per finished match in matchlog.csv (or where --log says).
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "console/text_builder.h"
#include "records/match_records.h"
#include "records/record_sink.h"

namespace vantor {

inline constexpr const char* kMatchLogFile = "matchlog.csv";
inline constexpr const char* kMatchLogHeader =
    "time,mode,ID,rank,location,ip,goal,concede,antenna bar,latency,Home_or_Away,matches on server,team_name,"
    "statistic";

// Room for a line whose every text field is as long as the session allows and needs quoting.
inline constexpr size_t kMatchLogLineSize = 4096;

// Mode names as the log writes them, indexed by match mode.
inline constexpr char kMatchModeNames[4][50] = {"Unknown match mode", "peer-peer match", "forwarded by server",
                                                "Bad_Server"};

// Appends a text as one CSV field: as it is, or quoted (inner quotes doubled) when it holds a comma, a double
// quote or a line break.
void AppendCsvField(TextBuilder& out, const char* text);

// Builds the log line of a match, without the newline; timeText is the match end.
void BuildMatchLogLine(TextBuilder& out, const char* timeText, const MatchEnded& match);

// Appends the line for a match to the log at path, preceded by the header when the file is new. The file
// gets the whole line or nothing; a failure is reported on standard error.
bool AppendMatchLog(const char* path, const char* timeText, const MatchEnded& match);

// Writes the line of every logged match's end, to matchlog.csv in the working directory unless told
// otherwise.
class MatchLogWriter : public Presenter<MatchLogWriter> {
 public:
  void Handle(const MatchEnded& ended);
  using Ignores = RecordTypes<MatchAnnounced, MatchBell, PeerLatency, PeerLatencySample, LatencyFluctuation, LossReport,
                              RelayConfirming, RelayResumed, MatchCancelled, ServerLatencyFirst, ProbeSample,
                              ProbeFailed, ScanResult, ProbeProblem, SpeedServerFound, SpeedReport, CaptureDrops>;

  // Where the log goes from now on (--log); "" brings back matchlog.csv. Start-up only, before threads.
  void SetPath(std::string path) { path_ = path.empty() ? kMatchLogFile : std::move(path); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_ = kMatchLogFile;
};

// The program's match log writer.
MatchLogWriter& TheMatchLogWriter();

}  // namespace vantor
