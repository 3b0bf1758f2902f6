// The wake signal as a manual-reset event: SetEvent raises it (safe from the console's control handler
// thread), ResetEvent clears it.
#include "platform/wake_signal.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace vantor::platform {
namespace {

HANDLE Event(intptr_t signal) { return reinterpret_cast<HANDLE>(signal); }

DWORD Milliseconds(int timeoutMs) { return timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs); }

}  // namespace

WakeSignal::WakeSignal() : signal_(reinterpret_cast<intptr_t>(CreateEventW(nullptr, TRUE, FALSE, nullptr))) {
  if (signal_ == 0) {
    std::fprintf(stderr, "wake signal: error %lu\n", GetLastError());
    std::abort();
  }
}

WakeSignal::~WakeSignal() { CloseHandle(Event(signal_)); }

void WakeSignal::Raise() const { SetEvent(Event(signal_)); }

void WakeSignal::Clear() const { ResetEvent(Event(signal_)); }

bool WakeSignal::WaitMs(int timeoutMs) const {
  return WaitForSingleObject(Event(signal_), Milliseconds(timeoutMs)) == WAIT_OBJECT_0;
}

WaitOutcome WakeSignal::WaitBeside(Waitable capture, int timeoutMs) const {
  const HANDLE waits[2] = {reinterpret_cast<HANDLE>(capture), Event(signal_)};
  WaitOutcome outcome;
  const DWORD ready = WaitForMultipleObjects(2, waits, FALSE, Milliseconds(timeoutMs));
  if (ready == WAIT_FAILED) {
    outcome.failed = true;
    return outcome;
  }
  if (ready == WAIT_TIMEOUT) return outcome;
  // One wait tells only the first object ready; the signal is looked at again on its own.
  outcome.capture = ready == WAIT_OBJECT_0;
  outcome.raised = ready == WAIT_OBJECT_0 + 1 || WaitForSingleObject(Event(signal_), 0) == WAIT_OBJECT_0;
  return outcome;
}

}  // namespace vantor::platform
