// Installs the presenters of a run and takes them down at its end.
#include "app/presenters.h"

#include "platform/console_out.h"
#include "presentation/console_presenter.h"
#include "presentation/html_report_file.h"
#include "presentation/json_events.h"
#include "presentation/match_log.h"
#include "presentation/summary_line.h"
#include "records/record_sink.h"

namespace vantor {

ProgramPresenters::ProgramPresenters(PresenterChoice choice, RecordSink* watcher)
    : choice_(std::move(choice)), watcher_(watcher) {
  const bool consoleText = choice_.eventsPath != "-";
  if (!consoleText) console::SendOutputToStandardError(true);
  // The summary line follows "Match ends", so it comes right after the console.
  if (choice_.summary && consoleText) summary_ = std::make_unique<SummaryLinePresenter>();
  SetSinks();
}

ProgramPresenters::~ProgramPresenters() {
  if (keep_) {
    // Detached threads may still hand records to the presenters until the process ends.
    (void)summary_.release();
    (void)events_.release();
    (void)html_.release();
    return;
  }
  SetRecordSinks({&TheMatchLogWriter(), &TheConsolePresenter()});
  if (choice_.eventsPath == "-") console::SendOutputToStandardError(false);
}

void ProgramPresenters::SetSinks() {
  SetRecordSinks({&TheMatchLogWriter(), choice_.eventsPath == "-" ? nullptr : &TheConsolePresenter(), summary_.get(),
                  events_.get(), html_.get(), watcher_});
}

bool ProgramPresenters::Install() {
  if (!choice_.eventsPath.empty()) {
    std::string error;
    events_ = OpenJsonEvents(choice_.eventsPath, &error);
    if (!events_) {
      console::PrintErr("Unable to write the events to %s: %s\n", choice_.eventsPath.c_str(), error.c_str());
      return false;
    }
  }
  if (!choice_.htmlPath.empty())
    html_ = std::make_unique<HtmlReportFile>(choice_.htmlPath, choice_.live ? HtmlReportFile::Rewrite::kAtEveryMatchEnd
                                                                            : HtmlReportFile::Rewrite::kWhenAsked);
  SetSinks();
  return true;
}

bool ProgramPresenters::Finish() {
  if (!html_) return true;
  html_->CloseOpenMatch();
  return html_->WriteNow();
}

}  // namespace vantor
