// What the match's recognition and meters find, as records: presenters turn them into text.
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>

#include "match/match_state.h"
#include "match/match_tally.h"
#include "records/address_operator.h"

namespace vantor {

// A match recognised: its parties, their location and network operator, and the mode (peer-to-peer or relayed).
struct MatchAnnounced {
  timeval when{};
  int32_t mode = kModeNone;
  char opponent[kOppIPSize] = "";
  uint16_t opponentPort = 0;
  char local[kOppIPSize] = "";
  uint16_t localPort = 0;
  char area[kAreaNameSize] = "";
  AddressOperator networkOperator;
};

// The bell that tells a player away from the screen that something happened (a terminal's BEL).
struct MatchBell {
  timeval when{};
};

// The latency a peer-to-peer match starts with, and the bars the game is expected to show.
struct PeerLatency {
  timeval when{};
  int latencyMs = 0;
  int bars = 0;
};

// Every later latency sample of a peer-to-peer match: the match's latency as it goes on.
struct PeerLatencySample {
  timeval when{};
  int latencyMs = 0;
};

// A peer-to-peer latency sample far from the one before.
struct LatencyFluctuation {
  timeval when{};
  char opponent[kOppIPSize] = "";
  int latencyMs = 0;
  float lossPercent = 0.0f;  // of the match's last report line, -1 when none was shown
};

// One window (peer-to-peer) or group (relayed) of the opponent's or server's messages counted.
struct LossReport {
  timeval when{};
  int32_t mode = kModeNone;
  char opponent[kOppIPSize] = "";
  int latencyMs = 0;          // latest latency, -1 when none is known
  float lossPercent = 0.0f;
  int lost = 0;
  int expected = 0;           // messages the window or group should have held (lost + received)
  bool line = false;          // the rate moved enough for a line of its own; otherwise a mark
  bool playerTyping = false;  // the player is answering a prompt: no mark now
};

// The first relayed message after the pairing: the match is being confirmed.
struct RelayConfirming {
  timeval when{};
};

// Relayed messages from the same server again after the session lost track of its groups.
struct RelayResumed {
  timeval when{};
};

// A relayed match that went silent before it was confirmed.
struct MatchCancelled {
  timeval when{};
};

// Why a match that ended has no line in the match log.
enum class UnloggedReason : int32_t {
  kNone = 0,                     // it was logged
  kCancelledBeforeConfirmation,  // relayed, silent before it was confirmed
  kNeverReachedLoggingPoint,     // peer-to-peer, its sequence numbers never got far enough
  kReplacedByNewMatch,           // another match started before this one was finished
  kCaptureEnded,                 // the capture ended before the match was far enough to be logged
  kMonitorStopped,               // the monitor was stopped (Ctrl-C, SIGTERM, SIGHUP) before that point
};

// The end of a match, with everything its log line and its summary need.
struct MatchEnded {
  timeval when{};
  MatchState match;     // the session as it was at the end
  MatchSummary summary;
  bool logged = false;
  UnloggedReason reason = UnloggedReason::kNone;
  bool monitorStopped = false;  // the match was still going when the monitor was stopped, and ended there
};

}  // namespace vantor
