// The match tracker: the one owner of the match. Its owner thread changes the match alone; other threads
// send it messages and read the snapshot it publishes.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <optional>
#include <stop_token>

#include "match/match_state.h"
#include "match/request_times.h"
#include "match/tracker_messages.h"
#include "net/datagram.h"
#include "net/local_addresses.h"
#include "platform/mailbox.h"
#include "platform/published.h"
#include "platform/worker_slot.h"
#include "records/record_sink.h"

namespace vantor {

// How the monitor runs; fixed before the tracker takes its first datagram.
struct TrackerSettings {
  // A relayed match's server is port-scanned when announced.
  bool scanServers = true;
  // A capture file is analysed instead of a live adapter: nothing is probed or scanned, so no latency
  // of a relay server will ever be measured.
  bool replaying = false;
};

// What the threads beside the capture read of the match: the owner publishes it after each round of
// datagrams and after the messages it takes.
struct MatchView {
  bool probeServer = false;               // a relayed match was announced, has begun and is the player's: probe it
  Address opponentAddress;                // the opponent's or the relay server's address
  uint16_t opponentPort = 0;
  uint16_t probePort = kFirstProbePort;
  char opponentName[kOpponentNameSize] = "ID";
  int32_t goalsScored = 0;
  int32_t goalsConceded = 0;
  bool playerTyping = false;  // the player is at a prompt
};

// Why the monitor ends with a match possibly still going.
enum class MonitorEnd {
  kCaptureStopped,  // the capture failed (the adapter went away) or the recording ran out
  kStopped,         // the player or the system stopped the monitor (Ctrl-C, SIGTERM, SIGHUP)
};

// What the announced server's scan thread runs while it holds the scan slot: the tracker to tell, the
// server's address text. For tests that must see the scan start without scanning anything.
class MatchTracker;
using ScanBody = void (*)(MatchTracker& tracker, const char* address, const std::stop_token& stop);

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
  // The once-a-second look at the match and the speed test, at the time now.
  void Tick(timeval now);
  // Ends the match in progress at once, as its silence would: one that qualifies for the log is logged
  // and its end printed. For a capture that has stopped for good. Returns the logged end, if there was
  // one, so that the program's end can write its line itself should the output not get to it in time.
  std::optional<MatchEnded> EndMatchInProgress(timeval now, MonitorEnd why);
  // Takes the messages waiting in the mailbox, then publishes the view.
  void TakeMessages();
  // Publishes the view of the match as it is now.
  void PublishView();
  // Starts a new match of the given mode at the time when (see match_progress.h) and forgets the request
  // times.
  void StartNewMatch(int mode, timeval when);
  // This tracker as the place the capture hands its datagrams (TakeDatagram).
  DatagramSink AsDatagramSink();

  MatchState& State() { return state_; }
  const MatchState& State() const { return state_; }
  RequestTimes& Requests() { return requests_; }
  // Whether a datagram's sender is this machine (IsLocalAddress), remembered for the match's two senders.
  bool SentFromHere(const Datagram& datagram) { return localSenders_.FromThisMachine(datagram.src); }
  const TrackerSettings& Settings() const { return settings_; }
  // Changed only between datagrams.
  TrackerSettings& Settings() { return settings_; }

  // ---- Any thread: ----

  // Hands a record to the run's presenters (see RecordOutput::Publish).
  void Publish(const Record& record) { output_.Publish(record); }
  RecordOutput& Output() { return output_; }

  // Queues a message for the owner; waits while the mailbox is full. Its ticket, 0 when stop came first.
  uint64_t Tell(const TrackerMessage& message, const std::stop_token& stop = {});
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
  static constexpr size_t kMailboxSlots = 64;

  RecordOutput& output_;
  TrackerSettings settings_;
  MatchState state_;
  RequestTimes requests_;
  LocalSenderTest localSenders_;
  platform::Mailbox<TrackerMessage, kMailboxSlots> mailbox_;
  platform::Published<MatchView> view_;
  ScanBody scanBody_;
  // Last, so that it is stopped first: the scan thread tells this tracker.
  platform::WorkerSlot announcedScan_;
};

}  // namespace vantor
