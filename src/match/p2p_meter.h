// Packet loss of a peer-to-peer match, from the sequence numbers of the opponent's match messages.
#pragma once

#include <pcap/pcap.h>

namespace vantor {

// Length of a peer-to-peer report window, in milliseconds of capture time.
inline constexpr unsigned kPeerReportWindowMs = 4000;

// Called on the capture thread for each remote peer-to-peer match message while a match is on.
// src is the opponent's address text, dst this machine's.
void match_handler(char* src, unsigned short srcport, char* dst, unsigned short dstport, const pcap_pkthdr* header,
                   const unsigned char* payload);

}  // namespace vantor
