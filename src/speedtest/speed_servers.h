// The game's speed-test servers and the timing of each speed-test request and response.
#pragma once

#include <pcap/pcap.h>
#include <sys/time.h>

namespace vantor {

// Allocates the sample buffers of every server (start-up, once).
void InitTool();

// Clears every server's samples and the activity counters; keeps the servers.
void InitSpeedServer();

// Called on the capture thread for small datagrams to or from the speed-test port.
void speed_handler(char* src, unsigned short srcPort, char* dst, unsigned short dstPort, const pcap_pkthdr* header,
                   const unsigned char* payload);

}  // namespace vantor
