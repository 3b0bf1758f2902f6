// Packet loss of a match relayed by a game server, from the server's message groups of 256.
#pragma once

#include <cstddef>

#include "net/datagram.h"
#include "match/match_context.h"
#include "match/match_state.h"

namespace vantor {

// Messages in one full group.
inline constexpr int kRelayGroupSize = 256;

// Payload offset of a relayed match message's group byte.
inline constexpr size_t kRelayGroupOffset = 9;

// Called on the tracker's owner thread for every relayed match message from a remote sender. The
// datagram's source is the server, its destination this machine.
void CountRelayMessage(MatchState& s, MatchContext& c, const Datagram& datagram);

}  // namespace vantor
