// Installs the presenters of a run and takes them down at its end.
#include "app/presenters.h"

#include <unistd.h>

#include "app/build_version.h"
#include "capture/capture_recording.h"
#include "records/match_records.h"
#include "platform/append_file.h"
#include "platform/console_out.h"
#include "platform/language.h"
#include "platform/output_failures.h"
#include "presentation/console_presenter.h"
#include "presentation/html_report_file.h"
#include "presentation/json_events.h"
#include "presentation/match_log.h"
#include "presentation/output_behind_notice.h"
#include "presentation/summary_line.h"
#include "records/record_sink.h"
#include "platform/safe_text.h"
#include "serve/live_view.h"

namespace vantor {
namespace {

// A match just ended: the recording (-w) gets it onto the disk, so the evening's file holds every match
// that is over even when the program is stopped hard.
class RecordingFlush : public Presenter<RecordingFlush> {
 public:
  void Handle(const MatchEnded&) {
    if (CaptureRecording* recording = TheCaptureRecording()) recording->Flush();
  }
  using Ignores = RecordTypes<MatchAnnounced, MatchBell, PeerLatency, PeerLatencySample, LatencyFluctuation, LossReport,
                              RelayConfirming, RelayResumed, MatchCancelled, PlayerAnswers, ServerLatencyFirst, ProbeSample,
                              ProbeFailed, ScanResult, ProbeProblem, SpeedServerFound, SpeedReport, CaptureDrops,
                              OutputFellBehind>;
};

// Whether an appended output (what: "the match log", "the events") can go to path: opened as its writer
// will open it, and removed again when this made it (so that the first match still writes the log's
// header). False with the reason printed.
bool AppendedFileWritable(const std::string& path, const char* what) {
  bool created = false;
  const char* why = nullptr;
  const int fd = platform::OpenForAppending(path.c_str(), &created, &why);
  if (fd < 0) {
    console::PrintErr("Unable to write %s to %s: %s\n", what, platform::SafeText(path).c_str(), why);
    return false;
  }
  close(fd);
  if (created) unlink(path.c_str());
  return true;
}

bool MatchLogWritable(const std::string& path) { return AppendedFileWritable(path, "the match log"); }

}  // namespace

ProgramPresenters::ProgramPresenters(const CommandLine& line, bool live, RecordSink* watcher)
    : eventsPath_(line.jsonEvents),
      matchLogPath_(line.matchLog),
      htmlPath_(line.htmlReport),
      recording_(!line.recording.empty()),
      live_(live),
      hideAddresses_(line.hideAddresses),
      onlyStation_(line.onlyStation),
      watcher_(watcher) {
  const bool consoleText = eventsPath_ != "-";
  if (!consoleText) console::SendOutputToStandardError(true);
  TheMatchLogWriter().SetPath(matchLogPath_);
  // A station named on the command line is named on every line of its matches from the start.
  TheConsolePresenter().LabelStations(!line.stationNames.empty());
  // The summary line follows "Match ends", so it comes right after the console.
  if (line.summary && consoleText) summary_ = std::make_unique<SummaryLinePresenter>(platform::LocaleIsSimplifiedChinese());
  if (!line.serve.empty())
    liveView_ = std::make_unique<LiveView>(LiveViewSettings{platform::LocaleIsSimplifiedChinese(),
                                                           EventStyle{line.hideAddresses}, kProgramVersion,
                                                           kSourceDescription});
  SetSinks();
}

ProgramPresenters::~ProgramPresenters() {
  output_.StopThread();
  TheMatchLogWriter().SetPath("");
  TheConsolePresenter().LabelStations(false);
  TheConsolePresenter().ForgetStations();
  if (eventsPath_ == "-") console::SendOutputToStandardError(false);
}

// A lane each, so that no output holds up another; the summary line shares the console's, right below
// each "Match ends".
void ProgramPresenters::SetSinks() {
  output_.SetPresenterLanes({{&TheMatchLogWriter()},
                             {eventsPath_ == "-" ? nullptr : &TheConsolePresenter(), summary_.get()},
                             {&behindNotice_},
                             {events_.get()},
                             {html_.get()},
                             {liveView_.get()},
                             {recordingFlush_.get()},
                             {watcher_}},
                            &locations_);
}

bool ProgramPresenters::CheckFiles() const {
  if (!matchLogPath_.empty() && !MatchLogWritable(matchLogPath_)) return false;
  return eventsPath_.empty() || eventsPath_ == "-" || AppendedFileWritable(eventsPath_, "the events");
}

bool ProgramPresenters::Install() {
  if (!matchLogPath_.empty() && !MatchLogWritable(matchLogPath_)) return false;
  if (!eventsPath_.empty()) {
    std::string error;
    events_ = OpenJsonEvents(eventsPath_, &error, EventStyle{hideAddresses_});
    if (!events_) {
      console::PrintErr("Unable to write the events to %s: %s\n", platform::SafeText(eventsPath_).c_str(), error.c_str());
      return false;
    }
  }
  if (!htmlPath_.empty()) {
    html_ = std::make_unique<HtmlReportFile>(
        htmlPath_, live_ ? HtmlReportFile::Rewrite::kAtEveryMatchEnd : HtmlReportFile::Rewrite::kWhenAsked);
    if (hideAddresses_) html_->HideAddresses();
    if (!onlyStation_.empty()) html_->OnlyStation(onlyStation_);
  }
  if (recording_) recordingFlush_ = std::make_unique<RecordingFlush>();
  SetSinks();
  output_.StartThread(live_ ? OutputPace::kLive : OutputPace::kFile);
  return true;
}

bool ReportOutputFailures(RecordOutput& output) {
  output.WaitUntilPresented();
  // The last chance for the lines a spreadsheet program kept out of the log.
  TheMatchLogWriter().WriteKeptLines();
  if (CaptureRecording* recording = TheCaptureRecording()) recording->Flush();
  bool incomplete = platform::SayOutputFailures();
  if (const uint64_t leftOut = output.LeftOut(); leftOut > 0) {
    console::PrintErr("The output fell behind the capture: %llu reports were left out in all\n",
                      static_cast<unsigned long long>(leftOut));
    incomplete = true;
  }
  return incomplete;
}

void ProgramPresenters::WriteLastLogLine(const MatchEnded& logged) {
  Record prepared = logged;
  locations_.Prepare(prepared, true);
  TheMatchLogWriter().WriteLastLine(std::get<MatchEnded>(prepared));
}

bool ProgramPresenters::Finish() {
  output_.WaitUntilPresented();
  if (!html_) return true;
  html_->CloseOpenMatch();
  return html_->WriteNow();
}

}  // namespace vantor
