// Crafted frames for decoder and handler tests, and a way to feed them through the capture callback.
#pragma once

#include <pcap/pcap.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "traffic/udp_frame.h"

namespace vantor::test {

// The frames are the traffic tool's, so tests and generated traffic cannot drift apart.
using traffic::BuildUdpFrame;
using traffic::FrameSpec;
using traffic::VlanTag;
using traffic::InPppoeSession;
using traffic::InTzsp;
using traffic::TzspWrapping;
using traffic::WithVlanTags;

// A UDP datagram between two addresses (either family, chosen by the text), on the default link.
inline FrameSpec UdpDatagram(std::string src, uint16_t srcPort, std::string dst, uint16_t dstPort,
                             std::vector<uint8_t> payload) {
  FrameSpec spec;
  spec.src = std::move(src);
  spec.srcPort = srcPort;
  spec.dst = std::move(dst);
  spec.dstPort = dstPort;
  spec.payload = std::move(payload);
  return spec;
}

// A capture header for a frame of the given size at the given time.
pcap_pkthdr HeaderFor(size_t size, int64_t seconds, int64_t micros);

// Feeds one frame through the capture's decoding to the test's tracker (test_tracker.h) with the given
// capture time (seconds, microseconds), as the capture would, decoded with the tracker's link type.
void Deliver(const std::vector<uint8_t>& frame, int64_t seconds, int64_t micros);

// Builds and delivers a datagram in one step.
void DeliverUdp(const FrameSpec& spec, int64_t seconds, int64_t micros);

}  // namespace vantor::test
