// One stoppable thread at a time, started and stopped from any thread.
#include "platform/worker_slot.h"

#include <system_error>
#include <utility>

namespace vantor::platform {

bool WorkerSlot::Start(std::function<void(std::stop_token)> work) {
  std::lock_guard<std::mutex> lock(lock_);
  if (thread_.joinable()) thread_.join();
  try {
    thread_ = std::jthread(std::move(work));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void WorkerSlot::StopAndWait() {
  std::jthread ending;
  {
    std::lock_guard<std::mutex> lock(lock_);
    ending = std::move(thread_);
  }
  if (!ending.joinable()) return;
  ending.request_stop();
  ending.join();
}

}  // namespace vantor::platform
