// The match log: one comma-separated line per finished match in matchlog.csv (or where --log says).
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The log of a named station beside the log at path: matchlog.csv gives matchlog-NAME.csv in the same
// folder (a name is letters, digits, '-' and '_' only).
std::string StationLogPath(const std::string& path, const char* name);

// How an append of lines to the log went.
enum class LogAppend {
  kWritten,
  kHeld,    // another program holds the file and lets no one write (nothing was said yet)
  kFailed,  // reported on standard error
};

// Appends lines (whole lines, each with its newline) to the log at path, preceded by the header when the
// file is new (on Windows after the mark that tells a spreadsheet program the text is UTF-8); the file gets
// all of them or nothing.
LogAppend AppendLogLines(const char* path, std::string_view lines);

// Writes the line of every logged match's end, to matchlog.csv in the working directory unless told
// otherwise.
class MatchLogWriter : public Presenter<MatchLogWriter> {
 public:
  void Handle(const MatchEnded& ended);
  using Ignores = RecordTypes<MatchAnnounced, MatchBell, PeerLatency, PeerLatencySample, LatencyFluctuation, LossReport,
                              RelayConfirming, RelayResumed, MatchCancelled, PlayerAnswers, ServerLatencyFirst, ProbeSample,
                              ProbeFailed, ScanResult, ProbeProblem, SpeedServerFound, SpeedReport, CaptureDrops,
                              OutputFellBehind>;

  // Where the log goes from now on (--log); "" brings back matchlog.csv. Start-up only, before threads.
  void SetPath(std::string path);
  const std::string& Path() const { return path_; }

  // The end of a run: the lines kept while another program held the log are written now, or, when it
  // still holds it, reported lost.
  void WriteKeptLines();

  // The program's end could not wait for its output: writes the line of ended here and now (with the kept
  // lines, their last chance), unless it is written already or being written (that is waited for a second
  // at most), and no line after it until the next SetPath.
  void WriteLastLine(const MatchEnded& ended);

 private:
  // A log file and the lines of matches that ended while another program (a spreadsheet) held it,
  // oldest first: matchlog.csv, and each named station's log beside it.
  struct HeldLog {
    std::string path;
    std::string kept;
    int keptCount = 0;
  };
  // The log a match's line goes to: its named station's, or the one at path_.
  HeldLog& LogFor(const MatchEnded& ended);
  // Writes the kept lines, then line (when given); false when the log is still held, and they are all kept.
  bool WriteWithKeptLines(HeldLog& log, const std::string* line);
  // The kept lines of log, at the end of the run: written, or reported lost.
  void WriteKept(HeldLog& log);
  // Writes the line of ended (or keeps it while the log is held) and notes which end it was; under lock_.
  void Write(const MatchEnded& ended);
  // WriteKeptLines under lock_.
  void WriteKept();

  std::string path_ = kMatchLogFile;
  std::mutex lock_;  // held while a line is written
  HeldLog log_{kMatchLogFile, "", 0};
  std::vector<HeldLog> stationLogs_;  // one per named station that logged a match
  bool closed_ = false;
  // The end last written, so that the last line is not written twice.
  bool wroteAny_ = false;
  timeval lastWhen_{};
  uint32_t lastAnnouncement_ = 0;
};

// The program's match log writer.
MatchLogWriter& TheMatchLogWriter();

}  // namespace vantor
