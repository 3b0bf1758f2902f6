// The event file: every record's event as one line of JSON, for scripts and tools such as jq.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "presentation/event_encoder.h"
#include "presentation/event_table.h"
#include "records/record_sink.h"

namespace vantor {

// A presenter that writes each record's event as one JSON object and a newline, in a single write, so
// lines from several threads never mix. The bell has no line: it is for a player at the console.
class JsonEventWriter : public Presenter<JsonEventWriter> {
 public:
  // Writes to fd, which it closes at the end when owned. name is how a failure names the target.
  JsonEventWriter(int fd, bool ownsFd, std::string name, EventStyle style = {});
  ~JsonEventWriter() override;
  JsonEventWriter(const JsonEventWriter&) = delete;
  JsonEventWriter& operator=(const JsonEventWriter&) = delete;

  template <class R>
    requires kRecordHasEvent<R>
  void Handle(const R& record) {
    WriteLine(EncodeEvent(record, style_));
  }

  using Ignores = RecordsWithoutEvent;

  // Whether every line so far reached its target whole.
  bool AllWritten() const { return !failed_.load(std::memory_order_relaxed); }

 private:
  void WriteLine(std::string line);

  std::mutex writeLock_;  // held around one line's write
  const int fd_;
  const bool ownsFd_;
  const bool regularFile_;  // a line cut short can be taken back
  const std::string name_;
  const EventStyle style_;
  std::atomic<bool> failed_{false};
};

// The event writer for --json: "-" is standard output; any other path is a regular file opened for
// appending (created when absent, never through a link, never a FIFO). nullptr with *error saying why.
std::unique_ptr<JsonEventWriter> OpenJsonEvents(const std::string& path, std::string* error, EventStyle style = {});

}  // namespace vantor
