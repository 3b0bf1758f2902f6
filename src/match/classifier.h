// The game message classifier: reads a datagram's message type and acts on it.
#pragma once

#include "net/datagram.h"

namespace vantor {

class MatchTracker;

// Message types at the start of every game payload.
inline constexpr unsigned short kMsgPeerMatch = 0x0000;
inline constexpr unsigned short kMsgRequestReplace = 0x080B;
inline constexpr unsigned short kMsgRequestKeep = 0x080C;
inline constexpr unsigned short kMsgPeerStart = 0x090B;
inline constexpr unsigned short kMsgLatencyResponse = 0x090C;
inline constexpr unsigned short kMsgPairing = 0xE660;
inline constexpr unsigned short kMsgRelayed = 0xF188;

// Called on the tracker's owner thread for every datagram that is not a speed-test datagram. True when it is the
// game's: one of the message types above, but a match message (0x0000, the start of much other traffic
// too) only when the analysis takes it or it goes between the two ports of the peer-to-peer match on.
bool ClassifyDatagram(MatchTracker& tracker, const Datagram& datagram);

}  // namespace vantor
