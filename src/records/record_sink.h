// Where records go: the presenters installed at start-up, each handed every record as it is made.
#pragma once

#include <atomic>
#include <initializer_list>

namespace vantor {

// The records, each defined by the part of the monitor that makes it (match/match_records.h,
// probe/probe_records.h, speedtest/speed_records.h); a presenter includes the ones it shows.
struct MatchAnnounced;
struct MatchBell;
struct PeerLatency;
struct PeerLatencySample;
struct LatencyFluctuation;
struct LossReport;
struct RelayConfirming;
struct RelayResumed;
struct MatchCancelled;
struct MatchEnded;
struct ServerLatencyFirst;
struct ProbeSample;
struct ProbeFailed;
struct ScanResult;
struct ProbeProblem;
struct SpeedServerFound;
struct SpeedReport;

// A presenter: one method per record; a record a presenter has no use for is passed by.
// Records come from several threads; a presenter keeps its own output whole.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual void On(const MatchAnnounced&) {}
  virtual void On(const MatchBell&) {}
  virtual void On(const PeerLatency&) {}
  virtual void On(const PeerLatencySample&) {}
  virtual void On(const LatencyFluctuation&) {}
  virtual void On(const LossReport&) {}
  virtual void On(const RelayConfirming&) {}
  virtual void On(const RelayResumed&) {}
  virtual void On(const MatchCancelled&) {}
  virtual void On(const MatchEnded&) {}
  virtual void On(const ServerLatencyFirst&) {}
  virtual void On(const ProbeSample&) {}
  virtual void On(const ProbeFailed&) {}
  virtual void On(const ScanResult&) {}
  virtual void On(const ProbeProblem&) {}
  virtual void On(const SpeedServerFound&) {}
  virtual void On(const SpeedReport&) {}
};

inline constexpr int kRecordSinksMax = 8;

// Installs the presenters (start-up, before any thread runs; tests between cases). nullptr entries
// are skipped; at most kRecordSinksMax are kept.
void SetRecordSinks(std::initializer_list<RecordSink*> sinks);

// The installed presenters; read without a lock on every record.
std::atomic<RecordSink*>* InstalledRecordSinks();

// Hands a record to every installed presenter, in the order they were installed.
template <class Record>
void Publish(const Record& record) {
  std::atomic<RecordSink*>* sinks = InstalledRecordSinks();
  for (int i = 0; i < kRecordSinksMax; ++i) {
    RecordSink* sink = sinks[i].load(std::memory_order_acquire);
    if (sink == nullptr) break;
    sink->On(record);
  }
}

}  // namespace vantor
