// Packet loss of a peer-to-peer match, from the sequence numbers of the opponent's match messages.
#pragma once

#include "net/datagram.h"
#include "match/match_context.h"
#include "match/match_state.h"

namespace vantor {

// Length of a peer-to-peer report window, in milliseconds of capture time.
inline constexpr unsigned kPeerReportWindowMs = 4000;

// Called on the tracker's owner thread for each remote peer-to-peer match message while a match is on. The datagram's source is the opponent, its destination this machine.
void CountPeerMessage(MatchState& s, MatchContext& c, const Datagram& datagram);

}  // namespace vantor
