// The event stream: every record as one line of JSON, for scripts and tools such as jq.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "records/record_sink.h"

namespace vantor {

// The version every line carries in "schema"; raised whenever a field changes meaning or goes away.
inline constexpr int kEventSchemaVersion = 1;

// A presenter that writes each record it is handed as one JSON object and a newline, in a single write, so
// lines from several threads never mix. The bell has no line: it is for a player at the console.
class JsonEventWriter : public RecordSink {
 public:
  // Writes to fd, which it closes at the end when owned. name is how a failure names the target.
  JsonEventWriter(int fd, bool ownsFd, std::string name);
  ~JsonEventWriter() override;
  JsonEventWriter(const JsonEventWriter&) = delete;
  JsonEventWriter& operator=(const JsonEventWriter&) = delete;

  using RecordSink::On;  // the bell, passed by
  void On(const MatchAnnounced& record) override;
  void On(const PeerLatency& record) override;
  void On(const PeerLatencySample& record) override;
  void On(const LatencyFluctuation& record) override;
  void On(const LossReport& record) override;
  void On(const RelayConfirming& record) override;
  void On(const RelayResumed& record) override;
  void On(const MatchCancelled& record) override;
  void On(const MatchEnded& record) override;
  void On(const ServerLatencyFirst& record) override;
  void On(const ProbeSample& record) override;
  void On(const ProbeFailed& record) override;
  void On(const ScanResult& record) override;
  void On(const ProbeProblem& record) override;
  void On(const SpeedServerFound& record) override;
  void On(const SpeedReport& record) override;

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
