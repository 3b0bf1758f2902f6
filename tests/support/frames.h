// Crafted frames for decoder and handler tests, and a way to feed them through the capture callback.
#pragma once

#include <pcap/pcap.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::test {

struct FrameSpec {
  int linkType = 1;             // 1 Ethernet, 12 raw IP
  std::string src = "198.18.7.1";
  uint16_t srcPort = 40000;
  std::string dst = "198.19.0.2";
  uint16_t dstPort = 40001;
  std::vector<uint8_t> payload;
  int ipv4OptionWords = 0;      // extra 32-bit words of IPv4 options
  std::vector<uint8_t> ipv6Extensions;  // extension header types before UDP (0, 43, 60, 44)
  int udpLengthOverride = -1;   // when >= 0, written into the UDP length field instead of the true one
};

// Builds the frame; addresses are IPv4 dotted text or IPv6 text (either family, chosen by the text).
std::vector<uint8_t> BuildUdpFrame(const FrameSpec& spec);

// A capture header for a frame of the given size at the given time.
pcap_pkthdr HeaderFor(size_t size, int64_t seconds, int64_t micros);

// Feeds one frame through packet_handler with the given capture time (seconds, microseconds), as the
// capture thread would. The link type in effect is g_nNetCardType.
void Deliver(const std::vector<uint8_t>& frame, int64_t seconds, int64_t micros);

// Builds and delivers a datagram in one step.
void DeliverUdp(const FrameSpec& spec, int64_t seconds, int64_t micros);

}  // namespace vantor::test
