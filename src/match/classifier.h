// The game message classifier: reads a datagram's message type and acts on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "match/match_context.h"
#include "match/match_state.h"
#include "net/datagram.h"

namespace vantor {

// Message types at the start of every game payload.
inline constexpr unsigned short kMsgPeerMatch = 0x0000;
inline constexpr unsigned short kMsgRequestReplace = 0x080B;
inline constexpr unsigned short kMsgRequestKeep = 0x080C;
inline constexpr unsigned short kMsgPeerStart = 0x090B;
inline constexpr unsigned short kMsgLatencyResponse = 0x090C;
inline constexpr unsigned short kMsgPairing = 0xE660;
inline constexpr unsigned short kMsgRelayed = 0xF188;

inline bool IsGameMessageType(uint16_t type) {
  switch (type) {
    case kMsgPeerMatch:
    case kMsgRequestReplace:
    case kMsgRequestKeep:
    case kMsgPeerStart:
    case kMsgLatencyResponse:
    case kMsgPairing:
    case kMsgRelayed:
      return true;
    default:
      return false;
  }
}

// Where a game message's type is: it starts with it, big-endian (the layout in classifier.cpp).
inline constexpr size_t kGameMessageTypeOffset = 0;

// The datagram's message type, when it is one of the types above (false otherwise, or when too short).
inline bool ReadGameMessageType(const Datagram& datagram, uint16_t* type) {
  return datagram.Payload().be16(kGameMessageTypeOffset, type) && IsGameMessageType(*type);
}

// Called on the tracker's owner thread for every datagram of one of the game's message types (type, read by
// ReadGameMessageType) that is not a speed-test datagram, with the match of its station: the sender when
// fromHere (this machine's, by the local test), the receiver otherwise. True when it is the game's: a match
// message (0x0000, the start of much other traffic too) only when the analysis takes it or it goes between
// the two ports of the peer-to-peer match on; every other type always.
bool ClassifyDatagram(MatchState& s, MatchContext& c, const Datagram& datagram, uint16_t type, bool fromHere);

}  // namespace vantor
