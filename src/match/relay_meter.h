// Packet loss of a match relayed by a game server, from the server's message groups of 256.
#pragma once

#include <pcap/pcap.h>

#include <cstddef>

namespace vantor {

// Messages in one full group.
inline constexpr int kRelayGroupSize = 256;

// Payload offset of a relayed match message's group byte.
inline constexpr size_t kRelayGroupOffset = 9;

// Called on the capture thread for every relayed match message from a remote sender.
// src is the server's address text, dst this machine's.
void vantor_match_handler(char* src, unsigned short srcport, char* dst, unsigned short dstport,
                          const pcap_pkthdr* header, const unsigned char* payload);

}  // namespace vantor
