// The threads that run beside the live capture: the player's keys and the relay server's probe. They
// start together and end together, on request.
#pragma once

#include <chrono>
#include <thread>

#include "match/match_tracker.h"

namespace vantor {

class MonitorThreads {
 public:
  MonitorThreads() = default;
  ~MonitorThreads() { StopAndWait(); }
  MonitorThreads(const MonitorThreads&) = delete;
  MonitorThreads& operator=(const MonitorThreads&) = delete;

  // Starts both threads, which tell the tracker what they find; the termination signals stay with the
  // thread that calls this.
  void Start(MatchTracker& tracker);

  // Asks both threads, and the server scan an announcement started, to stop, and waits for them all.
  // A key read or a prompt waiting for the player ends as at the end of input.
  void StopAndWait();
  // The same, waiting at most until the deadline; false when a thread had not ended by then (one held
  // by an output, say): it is left running, for the program to end without it.
  bool StopAndWaitUntil(std::chrono::steady_clock::time_point deadline);

 private:
  MatchTracker* tracker_ = nullptr;
  std::jthread keyboard_;
  std::jthread serverMonitor_;
};

}  // namespace vantor
