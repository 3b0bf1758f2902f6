// Puts crafted frames on a veth end inside a test namespace, so a capture on the pair sees them.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/frames.h"
#include "traffic/game_traffic.h"

namespace vantor::test {

// A packet socket bound to one interface of one namespace. Frames sent on the far end of a veth pair
// arrive at the monitor's end ("received" traffic); frames sent on the monitor's own end leave it
// ("sent" traffic) and are seen by a capture there just the same. The frames' Ethernet addresses are
// nobody's, so the kernels on either side drop them after the capture has seen them.
class FrameInjector {
 public:
  FrameInjector(const std::string& ns, const std::string& interfaceName);
  ~FrameInjector();
  FrameInjector(const FrameInjector&) = delete;
  FrameInjector& operator=(const FrameInjector&) = delete;

  bool ok() const { return fd_ >= 0; }
  bool Send(const std::vector<uint8_t>& frame);
  bool SendUdp(const FrameSpec& spec) { return Send(BuildUdpFrame(spec)); }
  // Sends a road of the traffic tool as Ethernet frames, each at its time times timeScale from now
  // (0: at once). Both directions of the road leave through this one interface.
  bool SendRoad(const traffic::Road& road, double timeScale = 1.0);

 private:
  int fd_ = -1;
};

// Sends a road on a thread of its own, so that a test can watch the monitor while the traffic flows.
class RoadSender {
 public:
  RoadSender(FrameInjector& far, traffic::Road road)
      : sender_([this, &far, road = std::move(road)] { sent_ = far.SendRoad(road); }) {}
  ~RoadSender() { Finish(); }
  RoadSender(const RoadSender&) = delete;
  RoadSender& operator=(const RoadSender&) = delete;

  // Waits until the last datagram is out; true when every one was sent.
  bool Finish() {
    if (sender_.joinable()) sender_.join();
    return sent_;
  }

 private:
  bool sent_ = false;
  std::thread sender_;
};

}  // namespace vantor::test
