// A capture of several consoles of a house playing at once: each console's match as the traffic tool makes
// it, the frames of all of them in time order in one file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/capture_file.h"
#include "support/frames.h"
#include "traffic/game_traffic.h"

namespace vantor::test {

inline constexpr int64_t kHouseholdStartUs = 1'700'000'000'000'000;

// One console's match in the capture.
struct Road {
  const char* local;
  const char* remote;
  bool relayed = false;
  int latencyMs = 40;
  int lossPercent = 0;  // peer-to-peer: of the match messages; relayed: of each group
  int64_t startUs = 0;  // after the capture's start
  const char* label = nullptr;  // the station's label on the console; its address when nullptr
};

// The frames of every road in one capture, in time order.
class Household {
 public:
  void Add(const Road& road) {
    traffic::Road datagrams;
    if (road.relayed) {
      traffic::RelayedMatchOptions options;
      options.local = {road.local, 40000};
      options.server = {road.remote, 30001};
      options.groups = 30;
      options.lostPerGroup = road.lossPercent * 256 / 100;
      datagrams = traffic::RelayedMatch(options);
    } else {
      traffic::PeerMatchOptions options;
      options.local = {road.local, 40000};
      options.opponent = {road.remote, 40001};
      options.latencyMs = road.latencyMs;
      options.lossPercent = road.lossPercent;
      options.messages = 3200;
      datagrams = traffic::PeerMatch(options);
    }
    for (const traffic::TimedDatagram& d : datagrams) AddDatagram(road.startUs + d.atUs, d.from, d.to, d.payload);
  }

  void AddDatagram(int64_t atUs, const traffic::Endpoint& from, const traffic::Endpoint& to,
                   const std::vector<uint8_t>& payload) {
    FrameSpec spec;
    spec.linkType = kDltRaw;
    spec.src = from.address;
    spec.srcPort = from.port;
    spec.dst = to.address;
    spec.dstPort = to.port;
    spec.payload = payload;
    frames_.push_back({kHouseholdStartUs + atUs, WithLinkHeader(kDltEthernet, BuildUdpFrame(spec))});
  }

  void Write(const std::string& path) {
    std::stable_sort(frames_.begin(), frames_.end(),
                     [](const TimedFrame& a, const TimedFrame& b) { return a.us < b.us; });
    std::string error;
    ASSERT_TRUE(WritePcapFile(path, kDltEthernet, frames_, &error)) << error;
  }

 private:
  std::vector<TimedFrame> frames_;
};

}  // namespace vantor::test
