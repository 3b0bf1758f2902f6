// Installs the presenters of a run and takes them down at its end.
#include "app/presenters.h"

#include "platform/console_out.h"
#include "presentation/console_presenter.h"
#include "presentation/json_events.h"
#include "presentation/match_log.h"
#include "records/record_sink.h"

namespace vantor {

ProgramPresenters::ProgramPresenters(std::string eventsPath) : eventsPath_(std::move(eventsPath)) {
  if (eventsPath_ == "-") console::SendOutputToStandardError(true);
  SetRecordSinks({&TheMatchLogWriter(), eventsPath_ == "-" ? nullptr : &TheConsolePresenter()});
}

ProgramPresenters::~ProgramPresenters() {
  if (keep_) {
    // Detached threads may still hand records to the writer until the process ends.
    (void)events_.release();
    return;
  }
  SetRecordSinks({&TheMatchLogWriter(), &TheConsolePresenter()});
  if (eventsPath_ == "-") console::SendOutputToStandardError(false);
}

bool ProgramPresenters::Install() {
  if (eventsPath_.empty()) return true;
  std::string error;
  events_ = OpenJsonEvents(eventsPath_, &error);
  if (!events_) {
    console::PrintErr("Unable to write the events to %s: %s\n", eventsPath_.c_str(), error.c_str());
    return false;
  }
  SetRecordSinks({&TheMatchLogWriter(), eventsPath_ == "-" ? nullptr : &TheConsolePresenter(), events_.get()});
  return true;
}

}  // namespace vantor
