// The per-second server monitor: probes the relay server, draws dots, keeps the latency histogram.
#pragma once

#include <pthread.h>

#include <atomic>

namespace vantor {

// Handle of the monitor thread, kept by start-up.
extern pthread_t g_nThreadDetectPort;

// Monitor thread body; never returns.
void* threadDetectPort(void* arg);

// The monitor loop: a first pause, then one pass after another while keepRunning holds (for the
// program's own thread, forever).
void RunServerMonitor(const std::atomic<bool>& keepRunning);

// One pass of the monitor: the gate, or one probe with everything that follows from it, including
// the rest of its second. Takes about one second.
void DetectPortOnce();

// Prints the latency histogram.
void PrintServerStatus();

}  // namespace vantor
