// Latency to a server as the time a TCP connection takes to be established.
#pragma once

#include "probe/probe_problems.h"

namespace vantor {

// Probes host (address text, no name resolution) on TCP port; returns whole milliseconds, at least 1,
// or 1000 for any failure. Every call lasts at most about one second, every failure about one second.
// Whatever kept the probe from being made properly goes into *problems when it is given.
int ProbeLatencyMs(const char* host, int port, ProbeProblems* problems = nullptr);

}  // namespace vantor
