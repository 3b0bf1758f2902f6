// A thread for work beside the capture (a server's scan) that the monitor's end can stop and wait for.
#pragma once

#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace vantor::platform {

// Holds one such thread at a time. Starting the next one waits for the one before it, so a caller starts
// one only once the last one's work is done (a scan gives its slot back as its last step).
class WorkerSlot {
 public:
  WorkerSlot() = default;
  ~WorkerSlot() { StopAndWait(); }
  WorkerSlot(const WorkerSlot&) = delete;
  WorkerSlot& operator=(const WorkerSlot&) = delete;

  // Runs work(stop) on a thread of its own; false when no thread can be started.
  bool Start(std::function<void(std::stop_token)> work);

  // Asks the thread to stop and waits for it to end; at once when none runs.
  void StopAndWait();

 private:
  std::mutex lock_;
  std::jthread thread_;
};

}  // namespace vantor::platform
