// The per-second server monitor: probes the relay server and takes each result into the session.
#pragma once

#include <atomic>

namespace vantor {

// Monitor thread body; never returns.
void* threadDetectPort(void* arg);

// The monitor loop: a first pause, then one pass after another while keepRunning holds (for the
// program's own thread, forever).
void RunServerMonitor(const std::atomic<bool>& keepRunning);

// One pass of the monitor: the gate, or one probe with everything that follows from it, including
// the rest of its second. Takes about one second.
void DetectPortOnce();

}  // namespace vantor
