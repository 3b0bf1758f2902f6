// Installs the presenters of a run and takes them down at its end.
#include "app/presenters.h"

#include <unistd.h>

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
#include "presentation/summary_line.h"
#include "records/record_sink.h"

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
                              RelayConfirming, RelayResumed, MatchCancelled, ServerLatencyFirst, ProbeSample,
                              ProbeFailed, ScanResult, ProbeProblem, SpeedServerFound, SpeedReport, CaptureDrops>;
};

// Whether the match log can go to path: opened as the next match end will open it (and removed again
// when this made it, so that the first match still writes the header). False with the reason printed.
bool MatchLogWritable(const std::string& path) {
  bool created = false;
  const char* why = nullptr;
  const int fd = platform::OpenForAppending(path.c_str(), &created, &why);
  if (fd < 0) {
    console::PrintErr("Unable to write the match log to %s: %s\n", path.c_str(), why);
    return false;
  }
  if (created) unlink(path.c_str());
  close(fd);
  return true;
}

}  // namespace

ProgramPresenters::ProgramPresenters(const CommandLine& line, bool live, RecordSink* watcher)
    : eventsPath_(line.jsonEvents),
      matchLogPath_(line.matchLog),
      htmlPath_(line.htmlReport),
      recording_(!line.recording.empty()),
      live_(live),
      watcher_(watcher) {
  const bool consoleText = eventsPath_ != "-";
  if (!consoleText) console::SendOutputToStandardError(true);
  TheMatchLogWriter().SetPath(matchLogPath_);
  // The summary line follows "Match ends", so it comes right after the console.
  if (line.summary && consoleText) summary_ = std::make_unique<SummaryLinePresenter>(platform::LocaleIsSimplifiedChinese());
  SetSinks();
}

ProgramPresenters::~ProgramPresenters() {
  output_.StopThread();
  TheMatchLogWriter().SetPath("");
  if (eventsPath_ == "-") console::SendOutputToStandardError(false);
}

void ProgramPresenters::SetSinks() {
  output_.SetPresenters({&TheMatchLogWriter(), eventsPath_ == "-" ? nullptr : &TheConsolePresenter(),
                         summary_.get(), events_.get(), html_.get(), recordingFlush_.get(), watcher_},
                        &locations_);
}

bool ProgramPresenters::Install() {
  if (!matchLogPath_.empty() && !MatchLogWritable(matchLogPath_)) return false;
  if (!eventsPath_.empty()) {
    std::string error;
    events_ = OpenJsonEvents(eventsPath_, &error);
    if (!events_) {
      console::PrintErr("Unable to write the events to %s: %s\n", eventsPath_.c_str(), error.c_str());
      return false;
    }
  }
  if (!htmlPath_.empty())
    html_ = std::make_unique<HtmlReportFile>(
        htmlPath_, live_ ? HtmlReportFile::Rewrite::kAtEveryMatchEnd : HtmlReportFile::Rewrite::kWhenAsked);
  if (recording_) recordingFlush_ = std::make_unique<RecordingFlush>();
  SetSinks();
  output_.StartThread(live_ ? OutputPace::kLive : OutputPace::kFile);
  return true;
}

bool ReportOutputFailures(RecordOutput& output) {
  output.WaitUntilPresented();
  if (CaptureRecording* recording = TheCaptureRecording()) recording->Flush();
  return platform::SayOutputFailures();
}

bool ProgramPresenters::Finish() {
  output_.WaitUntilPresented();
  if (!html_) return true;
  html_->CloseOpenMatch();
  return html_->WriteNow();
}

}  // namespace vantor
