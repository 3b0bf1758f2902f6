// The match tracker: it finds each datagram's station and routes datagrams, ticks and messages to it. Each
// station (one local console or PC, keyed by its address) owns its match; the steps change it on the owner
// thread alone. Other threads send the tracker messages and read the view it publishes.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "match/match_context.h"
#include "match/match_state.h"
#include "match/request_times.h"
#include "match/tracker_messages.h"
#include "net/datagram.h"
#include "net/local_addresses.h"
#include "platform/mailbox.h"
#include "platform/published.h"
#include "platform/worker_slot.h"
#include "records/record_sink.h"
#include "records/station.h"

namespace vantor {

// What the threads beside the capture read: the probe's target (the relayed match whose server is probed
// now, taking turns when several stations play relayed) and the match the keyboard commands apply to. The
// owner publishes it after each round of datagrams and after the messages it takes.
struct MatchView {
  bool probeServer = false;               // a relayed match was announced, has begun and is the player's: probe it
  Address opponentAddress;                // the probed match's opponent's or relay server's address
  uint16_t opponentPort = 0;
  uint16_t probePort = kFirstProbePort;
  StationId probeStation;                 // whose server is probed
  StationStamp probeStamp;
  // The keyboard's station.
  StationStamp keysStamp;
  char opponentName[kOpponentNameSize] = "ID";
  int32_t goalsScored = 0;
  int32_t goalsConceded = 0;
  bool playerTyping = false;  // the player is at a prompt
  int32_t stationsPlaying = 0;  // stations whose match has begun
  // The first of them, for the keyboard's prompt to choose from (tell::KeysStationChosen), in slot order.
  static constexpr int kChoices = 9;
  StationStamp playing[kChoices];
  bool keysNamed = false;  // --keys-for named the keyboard's station: the prompt never asks
};

// Why the monitor ends with a match possibly still going.
enum class MonitorEnd {
  kCaptureStopped,  // the capture failed (the adapter went away) or the recording ran out
  kStopped,         // the player or the system stopped the monitor (Ctrl-C, SIGTERM, SIGHUP)
};

// The station a scan or a probe is for, as its thread knows it: where to tell, and the stamp of its records.
struct StationRef {
  StationId id;
  StationStamp stamp;
};

// What the announced server's scan thread runs while it holds the scan slot: the tracker to tell, the
// station, the server's address text. For tests that must see the scan start without scanning anything.
class MatchTracker;
using ScanBody = void (*)(MatchTracker& tracker, const StationRef& station, const char* address,
                          const std::stop_token& stop);

// One station: its key, its stamp and its match.
struct Station {
  // What every datagram reads first, side by side.
  Address key;  // none: the keyboard's station before any station was found (the first one found takes it)
  bool inUse = false;
  bool announced = false;  // has announced a match
  uint32_t generation = 0;
  timeval lastHeard{};
  MatchContext context;  // what its steps are handed, made when the slot is taken
  StationStamp stamp;
  MatchState match;
};

class MatchTracker {
 public:
  // Its records go to output, which outlives it.
  explicit MatchTracker(RecordOutput& output, TrackerSettings settings = {});
  ~MatchTracker();
  MatchTracker(const MatchTracker&) = delete;
  MatchTracker& operator=(const MatchTracker&) = delete;

  // ---- The owner thread only (the capture thread, or the replay's): ----

  // One captured datagram: a speed-test datagram or one of the game's messages. True when it was the
  // game's traffic (a game message, or a datagram of the speed-test port).
  bool TakeDatagram(const Datagram& datagram);
  // The once-a-second look at every station's match and the speed test, at the time now.
  void Tick(timeval now);
  // Ends every station's match in progress at once, as its silence would: one that qualifies for the log
  // is logged and its end printed. For a capture that has stopped for good. Returns the keyboard
  // station's logged end, if there was one, so that the program's end can write its line itself should
  // the output not get to it in time.
  std::optional<MatchEnded> EndMatchInProgress(timeval now, MonitorEnd why);
  // Takes the messages waiting in the mailbox, then publishes the view.
  void TakeMessages();
  // Publishes the view as it is now.
  void PublishView();
  // This tracker as the place the capture hands its datagrams (TakeDatagram).
  DatagramSink AsDatagramSink();

  // Runs step(MatchState&, MatchContext&) on the keyboard's station (made when there is none yet), or on
  // the station with this key (made when missing): how tests and the replay reach one station's match.
  template <class Step>
  decltype(auto) OnStation(Step&& step) {
    return Route(KeysStation(), step);
  }
  template <class Step>
  decltype(auto) OnStation(const Address& key, Step&& step) {
    Station* station = FindOrAdd(key, {});
    if (station == nullptr) station = &KeysStation();
    return Route(*station, step);
  }
  // Starts a new match of the given mode on the keyboard's station at the time when (see
  // match_progress.h): the open match's end is reported unlogged, the request times are forgotten.
  void StartNewMatch(int mode, timeval when);
  // Forgets every station and what the tracker counted: as a fresh tracker (tests and the fuzzer, which
  // keep one tracker for many inputs).
  void ForgetEveryStation();
  // Whether any station's match has its messages flowing.
  bool AnyMatchFlowing() const;
  // The stations in use, in slot order (the owner thread's; for the summary and tests).
  std::vector<const Station*> StationsInUse() const;
  const TrackerSettings& Settings() const { return settings_; }
  // Changed only between datagrams.
  void ChangeSettings(const TrackerSettings& settings);
  // Whether a datagram's sender is this machine (IsLocalAddress), remembered for the last two senders.
  bool SentFromHere(const Datagram& datagram) { return localSenders_.FromThisMachine(datagram.src); }
  const RequestTable& Requests() const { return requests_; }

  // ---- Any thread: ----

  // Hands a record to the run's presenters (see RecordOutput::Publish).
  void Publish(const Record& record) { output_.Publish(record); }
  RecordOutput& Output() { return output_; }

  // Queues a message for the keyboard's station, or for the station given; waits while the mailbox is
  // full. Its ticket, 0 when stop came first.
  uint64_t Tell(const TrackerMessage& message, const std::stop_token& stop = {});
  uint64_t Tell(StationId station, const TrackerMessage& message, const std::stop_token& stop = {});
  // Waits until the owner has taken the message with this ticket and published the view; false when
  // stop was requested first.
  bool WaitUntilTaken(uint64_t ticket, const std::stop_token& stop = {});
  // The view the owner published last.
  MatchView View() const { return view_.Get(); }
  // Raised when a message waits: the owner polls it beside the capture.
  const platform::WakeSignal& MessageWaiting() const { return mailbox_.Wake(); }

  // The announced server's scan (announcement.h starts it): one at a time, stopped with the tracker.
  platform::WorkerSlot& AnnouncedScan() { return announcedScan_; }
  ScanBody AnnouncedScanBody() const { return scanBody_; }
  void SetAnnouncedScanBodyForTests(ScanBody body);

 private:
  friend class MatchContext;
  static constexpr size_t kMailboxSlots = 64;

  struct StationMessage {
    StationId to;
    TrackerMessage what;
  };

  MatchContext ContextFor(Station& station);
  template <class Step>
  decltype(auto) Route(Station& station, Step&& step) {
    return step(station.match, station.context);
  }
  Station* Find(const Address& key);
  // The station of key, made when missing (in a free slot, or one whose station is idle); nullptr when
  // every slot holds a station in a match.
  Station* FindOrAdd(const Address& key, timeval now);
  // The keyboard's station made before any station was found, now the station of key; nullptr when none.
  Station* TakePlaceholder(const Address& key, timeval now);
  Station& Use(size_t slot, const Address& key, timeval now);
  Station& KeysStation();
  Station* StationOf(StationId id);
  void Forget(Station& station);
  void ForgetSilentStations(timeval now);
  // The station announced a match (MatchContext::Announced).
  void StationAnnounced(size_t slot);
  void TakeMessage(const StationMessage& message);
  void StartStationScan(Station& station, const char* server);

  RecordOutput& output_;
  TrackerSettings settings_;
  RequestTable requests_;
  std::vector<Station> stations_;
  Station* lastFound_;         // the station the latest datagram found, tried first
  // Slots from usedSlots_ on have never held a station (since the last ForgetEveryStation): the loops
  // over the stations stop there, so that one console costs one slot's look.
  size_t usedSlots_ = 0;
  std::span<Station> Used() { return {stations_.data(), usedSlots_}; }
  std::span<const Station> Used() const { return {stations_.data(), usedSlots_}; }
  size_t keysSlot_ = SIZE_MAX;  // the keyboard's station, SIZE_MAX: none yet
  size_t probeTurn_ = 0;       // the slot whose server the probe takes next
  uint32_t announcements_ = 0;
  bool playerTyping_ = false;
  // The station of the latest speed-test datagram: its survey's report carries its stamp.
  StationStamp speedStamp_;
  Address speedStation_;  // whose stamp speedStamp_ is
  LocalSenderTest localSenders_;
  platform::Mailbox<StationMessage, kMailboxSlots> mailbox_;
  platform::Published<MatchView> view_;
  ScanBody scanBody_;
  // Last, so that it is stopped first: the scan thread tells this tracker.
  platform::WorkerSlot announcedScan_;
};

}  // namespace vantor
