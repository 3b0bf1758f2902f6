// Starts the keyboard and server monitor threads, and ends them in order.
#include "app/monitor_threads.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "match/server_monitor.h"
#include "platform/terminal.h"
#include "presentation/keyboard.h"

namespace vantor {

void MonitorThreads::Start(MatchTracker& tracker) {
  tracker_ = &tracker;
  platform::AllowKeyReads();
  // Threads inherit the signal mask they are created with: these leave the termination signals to the
  // thread that started them.
  platform::BlockTerminationSignals();
  keyboard_ = std::jthread([&tracker](std::stop_token stop) { ReadPlayerCommands(tracker, stop); });
  serverMonitor_ = std::jthread([&tracker](std::stop_token stop) { RunServerMonitor(tracker, stop); });
  platform::UnblockTerminationSignals();
}

bool MonitorThreads::StopAndWaitUntil(std::chrono::steady_clock::time_point deadline) {
  // The threads are joined on a thread of their own, which is let go if they outlast the deadline.
  struct Ending {
    std::mutex lock;
    std::condition_variable done;
    bool ended = false;
  };
  const auto ending = std::make_shared<Ending>();
  std::thread stopper([this, ending] {
    StopAndWait();
    std::lock_guard<std::mutex> lock(ending->lock);
    ending->ended = true;
    ending->done.notify_all();
  });
  std::unique_lock<std::mutex> lock(ending->lock);
  if (!ending->done.wait_until(lock, deadline, [&ending] { return ending->ended; })) {
    lock.unlock();
    stopper.detach();
    return false;
  }
  lock.unlock();
  stopper.join();
  return true;
}

void MonitorThreads::StopAndWait() {
  keyboard_.request_stop();
  serverMonitor_.request_stop();
  platform::StopKeyReads();
  // The server monitor's probe and the scan end within about a second; the keyboard at once.
  if (tracker_ != nullptr) tracker_->AnnouncedScan().StopAndWait();
  for (std::jthread* thread : {&keyboard_, &serverMonitor_})
    if (thread->joinable()) thread->join();
}

}  // namespace vantor
