// A signal a waiting thread watches beside its others, raised from any thread or a signal handler.
#pragma once

#include <cstdint>

namespace vantor::platform {

// What a capture offers to wait on: its selectable descriptor, or its event handle on Windows.
using Waitable = intptr_t;

// What a wait beside a capture found.
struct WaitOutcome {
  bool failed = false;   // the wait itself failed: the capture cannot be waited on
  bool capture = false;  // the capture has frames (or news) to take
  bool raised = false;   // the signal was raised
};

class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // Raises the signal; safe in a signal handler. Raising it again before it is cleared changes nothing.
  void Raise() const;
  // Lowers it again; the thread that waits on it calls this before it looks at what raised it.
  void Clear() const;
  // Waits up to timeoutMs (negative: without limit) for the signal; true when it was raised.
  bool WaitMs(int timeoutMs) const;
  // Waits up to timeoutMs for the capture or the signal, whichever comes first. An interrupted wait
  // finds nothing, as a timed-out one does.
  WaitOutcome WaitBeside(Waitable capture, int timeoutMs) const;

 private:
  // An event descriptor; a manual-reset event's handle on Windows.
  intptr_t signal_;
};

}  // namespace vantor::platform
