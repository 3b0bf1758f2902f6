// The per-second server monitor: probes the relay server, draws dots, keeps the latency histogram.
#pragma once

#include <pthread.h>

namespace vantor {

// Handle of the monitor thread, kept by start-up.
extern pthread_t g_nThreadDetectPort;

// Monitor thread body; never returns.
void* threadDetectPort(void* arg);

// Prints the latency histogram.
void PrintServerStatus();

}  // namespace vantor
