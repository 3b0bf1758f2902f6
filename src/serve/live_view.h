// What the live page shows, kept on the output side: every station's match, the run's matches, the
// recent events and the metrics' figures. The web server's threads read it; nothing here waits for them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <type_traits>
#include <vector>

#include "presentation/event_encoder.h"
#include "records/record_sink.h"
#include "serve/event_ring.h"
#include "serve/metrics_text.h"
#include "serve/station_key.h"

namespace vantor {

struct LiveViewSettings {
  bool chinese = false;  // the console's language, which the page speaks too
  EventStyle style;      // --hide-addresses
  std::string version;
  std::string source;
};

// Bounds of what is kept, so that a long evening costs no more memory than its first hour.
inline constexpr size_t kRecentEvents = 1024;       // the ring a reconnecting client catches up from
inline constexpr size_t kStationMatchEvents = 600;  // a station's match's latest latency and loss events
inline constexpr size_t kMatchesKept = 200;         // the run's matches on the page, newest first
inline constexpr size_t kStationsKept = 64;

// A presenter: each record's event, made by the one encoder the event file uses, goes into the ring and
// into its station's card; its figures into the metrics. Each record takes one short lock and wakes the
// streams; it never waits for a client.
class LiveView : public Presenter<LiveView> {
 public:
  explicit LiveView(LiveViewSettings settings);

  template <class R>
  requires kRecordHasEvent<R>
  void Handle(const R& record) {
    std::string line = EncodeEvent(record, settings_.style);
    const std::string& station = keys_.Of(record);
    CardPart part = CardPart::kMatchEvent;
    if constexpr (std::is_same_v<R, MatchAnnounced>) part = CardPart::kAnnouncement;
    if constexpr (std::is_same_v<R, MatchEnded>) part = CardPart::kEnd;
    if constexpr (std::is_same_v<R, ScanResult>) part = CardPart::kScan;
    {
      std::lock_guard<std::mutex> lock(lock_);
      const uint64_t id = ring_.Add(line);
      if constexpr (std::is_same_v<R, CaptureDrops>) figures_.captureDropped += record.dropped;
      if (StationFigures* figures = Place(station, part, std::move(line), id)) Count(*figures, record);
    }
    changed_.notify_all();
  }
  using Ignores = RecordsWithoutEvent;

  // /state: {"schema", "language", "hide_addresses", "last_event_id", "stations": [{"station",
  // "events": [the match's events]}], "matches": [match_end events, newest first]}.
  std::string StateJson() const;

  // The events after id `after` (at most `most`); *gap when some after it are no longer kept.
  std::vector<NumberedEvent> EventsAfter(uint64_t after, size_t most, bool* gap) const;
  uint64_t LastEventId() const;
  // Waits at most timeoutMs for an event after `after`, or for stop; true when there is one.
  bool WaitForEventAfter(uint64_t after, int timeoutMs, const std::stop_token& stop) const;
  // Wakes every waiter (the server is stopping).
  void WakeWaiters() const;

  // The figures for /metrics, with the web server's own counts.
  MonitorFigures Figures() const;
  void CountClient(int change) { clients_.fetch_add(static_cast<uint64_t>(change), std::memory_order_relaxed); }
  void CountDroppedStream() { droppedStreams_.fetch_add(1, std::memory_order_relaxed); }

  bool Chinese() const { return settings_.chinese; }

 private:
  struct Station {
    std::string announced;           // the match's announcement; empty between matches
    std::string scan;                // the last scan of its relay server
    std::deque<std::string> events;  // the match's later events, the latest kStationMatchEvents
    uint64_t lastChange = 0;         // the event id that last changed it
  };

  // What each record changes in its station's figures; the others change none.
  static void Count(StationFigures& f, const MatchAnnounced& record);
  static void Count(StationFigures& f, const MatchEnded& record);
  static void Count(StationFigures& f, const PeerLatency& record);
  static void Count(StationFigures& f, const PeerLatencySample& record);
  static void Count(StationFigures& f, const ServerLatencyFirst& record);
  static void Count(StationFigures& f, const ProbeSample& record);
  static void Count(StationFigures& f, const ProbeFailed& record);
  static void Count(StationFigures& f, const LossReport& record);
  static void Count(StationFigures& f, const ScanResult& record);
  template <class R>
  static void Count(StationFigures&, const R&) {}

  enum class CardPart { kAnnouncement, kEnd, kScan, kMatchEvent };
  // The event's place on its station's card, under the lock; returns that station's figures, or
  // nullptr for an event of no station.
  StationFigures* Place(const std::string& station, CardPart part, std::string line, uint64_t id);
  void ForgetIdleStations();

  const LiveViewSettings settings_;
  StationKeys keys_;  // the output thread's alone
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  EventRing ring_;
  std::map<std::string, Station> stations_;
  std::deque<std::string> matches_;  // newest first
  MonitorFigures figures_;
  std::atomic<uint64_t> clients_{0};
  std::atomic<uint64_t> droppedStreams_{0};
};

}  // namespace vantor
