// What the match's recognition and meters find, as records: presenters turn them into text.
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>

#include "records/address_operator.h"

#include "records/station.h"

namespace vantor {

// Match modes.
enum MatchMode : int32_t {
  kModeNone = 0,
  kModePeerToPeer = 1,
  kModeRelayed = 2,
  kModeBadServer = 3,
};

inline constexpr size_t kOpponentAddressSize = 80;
inline constexpr size_t kAreaNameSize = 512;
inline constexpr size_t kOpponentNameSize = 52;
inline constexpr size_t kHistogramBuckets = 30;
inline constexpr int kHistogramBucketMs = 50;

// A finished match in figures. Latency figures are -1 (or -1.0) without a sample. The median of an even
// count is the mean of its two middle samples; the 95th percentile is the nearest rank, the
// ceil(0.95 n)-th smallest sample; the duration runs from the match's first datagram to its last.
struct MatchSummary {
  double durationSeconds = 0.0;
  int32_t samples = 0;
  int32_t minMs = -1;
  double meanMs = -1.0;
  double medianMs = -1.0;
  int32_t p95Ms = -1;
  int32_t maxMs = -1;
  double jitterMs = -1.0;  // mean absolute difference of consecutive samples; -1 with fewer than two
  int64_t lost = 0;
  int64_t expected = 0;
  double lossPercent = 0.0;  // 0 when nothing was expected
  int32_t failedProbes = 0;
};

// A match recognised: its parties, their location and network operator, and the mode (peer-to-peer or
// relayed).
struct MatchAnnounced {
  timeval when{};
  // Counts the monitor's announcements from 1. The location and the operator are found for a numbered
  // announcement on the way to the presenters (the lookup tools take seconds); 0: they are filled in.
  uint32_t number = 0;
  int32_t mode = kModeNone;
  char opponent[kOpponentAddressSize] = "";
  uint16_t opponentPort = 0;
  char local[kOpponentAddressSize] = "";
  uint16_t localPort = 0;
  char area[kAreaNameSize] = "";
  AddressOperator networkOperator;
  StationStamp station = {};  // whose record it is
};

// The bell that tells a player away from the screen that something happened (a terminal's BEL).
struct MatchBell {
  timeval when{};
  int pauseBeforeMs = 0;  // the wait before it rings, so that bells in a row are heard one by one
  // The announcement of the match it rings for (the one about to come, at a match's start): a newer one
  // makes the bell pointless.
  uint32_t match = 0;
  StationStamp station = {};  // whose record it is
};

// The latency a peer-to-peer match starts with, and the bars the game is expected to show.
struct PeerLatency {
  timeval when{};
  int latencyMs = 0;
  int bars = 0;
  StationStamp station = {};  // whose record it is
};

// Every later latency sample of a peer-to-peer match: the match's latency as it goes on.
struct PeerLatencySample {
  timeval when{};
  int latencyMs = 0;
  StationStamp station = {};  // whose record it is
};

// A peer-to-peer latency sample far from the one before.
struct LatencyFluctuation {
  timeval when{};
  char opponent[kOpponentAddressSize] = "";
  int latencyMs = 0;
  float lossPercent = 0.0f;  // of the match's last report line, -1 when none was shown
  StationStamp station = {};  // whose record it is
};

// One window (peer-to-peer) or group (relayed) of the opponent's or server's messages counted.
struct LossReport {
  timeval when{};
  int32_t mode = kModeNone;
  char opponent[kOpponentAddressSize] = "";
  int latencyMs = 0;          // latest latency, -1 when none is known
  float lossPercent = 0.0f;
  int lost = 0;
  int expected = 0;           // messages the window or group should have held (lost + received)
  bool line = false;          // the rate moved enough for a line of its own; otherwise a mark
  bool playerTyping = false;  // the player is answering a prompt: no mark now
  StationStamp station = {};  // whose record it is
};

// The first relayed message after the pairing: the match is being confirmed.
struct RelayConfirming {
  timeval when{};
  StationStamp station = {};  // whose record it is
};

// Relayed messages from the same server again after the session lost track of its groups.
struct RelayResumed {
  timeval when{};
  StationStamp station = {};  // whose record it is
};

// A relayed match that went silent before it was confirmed.
struct MatchCancelled {
  timeval when{};
  StationStamp station = {};  // whose record it is
};

// What the player typed about the match so far (the keyboard's ID, score and bars commands), as it stands
// after each answer: the live page shows it on the station's card before the match ends.
struct PlayerAnswers {
  timeval when{};
  int32_t mode = kModeNone;  // kModeBadServer once the player said the connection is bad
  char opponentName[kOpponentNameSize] = "ID";
  int32_t goals = 0;
  int32_t conceded = 0;
  int32_t bars = 2;  // antenna bars, 1 to 5
  StationStamp station = {};  // whose record it is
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

// The end of a match, with everything its log line, its console lines, its event and its summary need:
// the match as the player knows it when it ended, not the session's workings.
struct MatchEnded {
  timeval when{};
  int32_t mode = kModeNone;
  char opponent[kOpponentAddressSize] = "";         // the opponent's (peer-to-peer) or the relay server's address
  uint16_t opponentPort = 0;
  // The announcement whose location and operator the match has, filled in on the way to the presenters
  // like the announcement's own; 0: area and networkOperator are filled in.
  uint32_t announcement = 0;
  char area[kAreaNameSize] = "";          // where the opponent or server is
  AddressOperator networkOperator;         // whose network the opponent or server is on
  char opponentName[kOpponentNameSize] = "ID";  // what the player typed about the opponent
  int32_t opponentRating = 400;
  int32_t goals = 0;
  int32_t conceded = 0;
  int32_t bars = 2;                        // antenna bars, 1 to 5
  int32_t latencyMs = -1;                  // the latest, -1 when none is known
  int32_t matchesOnServer = 0;             // as the last scan of a relay server found
  int32_t latencyHistogram[kHistogramBuckets] = {};  // samples per kHistogramBucketMs, from 0 ms
  MatchSummary summary;
  bool logged = false;
  UnloggedReason reason = UnloggedReason::kNone;
  bool monitorStopped = false;  // the match was still going when the monitor was stopped, and ended there
  StationStamp station = {};  // whose record it is
};

}  // namespace vantor
