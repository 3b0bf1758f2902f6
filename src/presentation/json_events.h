// The event stream: every record as one line of JSON, for scripts and tools such as jq.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "presentation/event_table.h"
#include "records/record_sink.h"

namespace vantor {

// A presenter that writes each record it is handed as one JSON object and a newline, in a single write, so
// lines from several threads never mix. The bell has no line: it is for a player at the console.
class JsonEventWriter : public Presenter<JsonEventWriter> {
 public:
  // Writes to fd, which it closes at the end when owned. name is how a failure names the target.
  JsonEventWriter(int fd, bool ownsFd, std::string name);
  ~JsonEventWriter() override;
  JsonEventWriter(const JsonEventWriter&) = delete;
  JsonEventWriter& operator=(const JsonEventWriter&) = delete;

  void Handle(const MatchAnnounced& record);
  void Handle(const PeerLatency& record);
  void Handle(const PeerLatencySample& record);
  void Handle(const LatencyFluctuation& record);
  void Handle(const LossReport& record);
  void Handle(const RelayConfirming& record);
  void Handle(const RelayResumed& record);
  void Handle(const MatchCancelled& record);
  void Handle(const MatchEnded& record);
  void Handle(const ServerLatencyFirst& record);
  void Handle(const ProbeSample& record);
  void Handle(const ProbeFailed& record);
  void Handle(const ScanResult& record);
  void Handle(const ProbeProblem& record);
  void Handle(const SpeedServerFound& record);
  void Handle(const SpeedReport& record);
  void Handle(const CaptureDrops& record);

  using Ignores = RecordTypes<MatchBell>;  // for a player at the console

  // Whether every line so far reached its target whole.
  bool AllWritten() const { return !failed_.load(std::memory_order_relaxed); }

 private:
  void WriteLine(const std::string& line);

  std::mutex writeLock_;  // held around one line's write
  const int fd_;
  const bool ownsFd_;
  const bool regularFile_;  // a line cut short can be taken back
  const std::string name_;
  std::atomic<bool> failed_{false};
};

// The event writer for --json: "-" is standard output; any other path is a regular file opened for
// appending (created when absent, never through a link, never a FIFO). nullptr with *error saying why.
std::unique_ptr<JsonEventWriter> OpenJsonEvents(const std::string& path, std::string* error);

}  // namespace vantor
