// Where a road of datagrams goes: frames on an interface, or a capture file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "traffic/game_traffic.h"

namespace vantor::traffic {

// The datagram as a frame of the link type (1 Ethernet, 12 raw IP).
std::vector<uint8_t> FrameOf(const TimedDatagram& datagram, int linkType);

// Writes every datagram as a frame into a new capture file; the first datagram's capture time is
// startUs (microseconds since the epoch). False, with the reason in error, on failure.
bool WriteCaptureFile(const Road& road, const std::string& path, int linkType, int64_t startUs, std::string* error);

// A send-only packet socket bound to the named interface of the calling thread's network namespace;
// -1 (errno set) on failure.
int OpenPacketSocket(const std::string& interfaceName);

// Sends the road as Ethernet frames on the socket, each at its time multiplied by timeScale from now
// (0: as fast as possible). False, with the reason in error, at the first frame that cannot be sent.
bool SendRoad(const Road& road, int socketFd, double timeScale, std::string* error);

}  // namespace vantor::traffic
