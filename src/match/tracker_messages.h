// What the threads beside the capture tell the match tracker: the player's answers, the probe's and the
// scan's results. Plain values, copied into the tracker's mailbox.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <variant>

#include "net/address.h"
#include "records/match_records.h"  // the room for the texts

namespace vantor::tell {

// The player opened a prompt (true) or is done with it (false).
struct PlayerTyping {
  bool typing = false;
};
// The player's count of the game's antenna bars, 1 to 5.
struct BarsTyped {
  int32_t bars = 0;
};
// The player marked the match as played over a bad connection.
struct BadConnectionTyped {};
// The opponent's ID as the player typed it.
struct OpponentNameTyped {
  char name[kOpponentNameSize] = "";
};
// The score as far as the player typed it: a value not typed stays as it was.
struct ScoreTyped {
  bool hasGoals = false;
  int32_t goals = 0;
  bool hasConceded = false;
  int32_t conceded = 0;
};
// The address the player typed for a manual scan: it becomes the match's server.
struct ScanAddressTyped {
  Address address;
};

// The player chose the station the keyboard's commands apply to, from the prompt's list (its place there,
// from 0; see MatchView::playing).
struct KeysStationChosen {
  int32_t choice = 0;
};

// A scan of the match's server began: the match's traffic is held back meanwhile.
struct ScanStarted {};
// The scan found this port open: the probe may use it at once.
struct ScanPortOpen {
  uint16_t port = 0;
};
// The scan ended; when it finished (was not stopped), it found this many open ports, each a match.
struct ScanEnded {
  bool finished = false;
  int32_t openCount = 0;
  timeval when{};
};

// A probe of the server got no answer in time.
struct ProbeFailed {
  timeval when{};
};
// A probe of the server was answered after latencyMs.
struct ProbeAnswered {
  timeval when{};
  int32_t latencyMs = 0;
};
// The answered probe's second is over: a full window of probes is averaged.
struct ProbeSecondOver {};

}  // namespace vantor::tell

namespace vantor {

using TrackerMessage =
    std::variant<tell::PlayerTyping, tell::BarsTyped, tell::BadConnectionTyped, tell::OpponentNameTyped,
                 tell::ScoreTyped, tell::ScanAddressTyped, tell::KeysStationChosen, tell::ScanStarted, tell::ScanPortOpen, tell::ScanEnded,
                 tell::ProbeFailed, tell::ProbeAnswered, tell::ProbeSecondOver>;

}  // namespace vantor
