// The per-second server monitor: probes the relay server and takes each result into the session.
#pragma once

#include <stop_token>

namespace vantor {

// The monitor thread's body: a first pause, then one pass after another until stop is requested.
void RunServerMonitor(const std::stop_token& stop);

// One pass of the monitor: the gate, or one probe with everything that follows from it, including
// the rest of its second (cut short when stop is requested). Takes about one second.
void ProbeServerOnce(const std::stop_token& stop = {});

}  // namespace vantor
