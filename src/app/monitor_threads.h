// The threads that run beside the live capture: the player's keys, the supervisor's ticks and the relay
// server's probe. They start together and end together, on request.
#pragma once

#include <thread>

namespace vantor {

class MonitorThreads {
 public:
  MonitorThreads() = default;
  ~MonitorThreads() { StopAndWait(); }
  MonitorThreads(const MonitorThreads&) = delete;
  MonitorThreads& operator=(const MonitorThreads&) = delete;

  // Starts the three threads; the termination signals stay with the thread that calls this.
  void Start();

  // Asks every thread, and the server scan an announcement started, to stop, and waits for them all.
  // A key read or a prompt waiting for the player ends as at the end of input.
  void StopAndWait();

 private:
  std::jthread keyboard_;
  std::jthread supervisor_;
  std::jthread serverMonitor_;
};

}  // namespace vantor
