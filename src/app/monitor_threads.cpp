// Starts the keyboard, supervisor and server monitor threads, and ends them in order.
#include "app/monitor_threads.h"

#include "match/announcement.h"
#include "match/server_monitor.h"
#include "match/supervisor.h"
#include "platform/terminal.h"
#include "presentation/keyboard.h"

namespace vantor {

void MonitorThreads::Start() {
  platform::AllowKeyReads();
  // Threads inherit the signal mask they are created with: these leave the termination signals to the
  // thread that started them.
  platform::BlockTerminationSignals();
  keyboard_ = std::jthread([](std::stop_token stop) { ReadPlayerCommands(stop); });
  supervisor_ = std::jthread([](std::stop_token stop) { RunSupervisor(stop); });
  serverMonitor_ = std::jthread([](std::stop_token stop) { RunServerMonitor(stop); });
  platform::UnblockTerminationSignals();
}

void MonitorThreads::StopAndWait() {
  keyboard_.request_stop();
  supervisor_.request_stop();
  serverMonitor_.request_stop();
  platform::StopKeyReads();
  // The server monitor's probe and the scan end within about a second; the rest at once.
  StopServerScan();
  for (std::jthread* thread : {&keyboard_, &supervisor_, &serverMonitor_})
    if (thread->joinable()) thread->join();
}

}  // namespace vantor
