// Starts the keyboard and server monitor threads, and ends them in order.
#include "app/monitor_threads.h"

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
