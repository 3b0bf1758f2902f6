// How far the match in progress has been recognised, from nothing seen to a relayed match confirmed.
#pragma once

#include <cstdint>

namespace vantor {

// Each phase includes the ones before it: a logged match is under way, a confirmed one is logged.
enum class MatchPhase : uint8_t {
  kNone,       // no match: the next start message or pairing begins one
  kPairing,    // the player asked a relay server for a match; the server has not sent a match message yet
  kUnderWay,   // match messages are flowing (peer-to-peer or relayed) and are counted
  kLogged,     // the match has lasted long enough for its end to go into the match log
  kConfirmed,  // a relayed match so long that it is certain: peer-to-peer traffic is ignored until it ends
};

}  // namespace vantor
