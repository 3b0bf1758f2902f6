// Who the first termination signal (or console event) wakes for the orderly end, and whether it came.
#include "platform/orderly_end.h"
#include "platform/terminal.h"

#include <atomic>

namespace vantor::platform {
namespace {

// Set once by EndInOrderOnSignals, before the signals can reach the handler with it; lock-free atomics are
// safe to use in a signal handler.
std::atomic<void (*)(void*)> wakeKeyReader{nullptr};
std::atomic<void*> wakeContext{nullptr};
std::atomic<bool> endRequested{false};

}  // namespace

bool RequestOrderlyEnd() {
  void (*const wake)(void*) = wakeKeyReader.load();
  if (wake == nullptr || endRequested.exchange(true)) return false;
  wake(wakeContext.load());
  return true;
}

void EndInOrderOnSignals(void (*wake)(void* context), void* context) {
  if (wake == nullptr) {
    // Letting go: the handler must find no wake before its context goes.
    wakeKeyReader.store(nullptr);
    wakeContext.store(nullptr);
    return;
  }
  wakeContext.store(context);
  wakeKeyReader.store(wake);
}

bool EndRequested() { return endRequested.load(); }

void EndInOrderWithoutReader() { RequestOrderlyEnd(); }

}  // namespace vantor::platform
