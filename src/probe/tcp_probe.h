// Latency to a server as the time a TCP connection takes to be established.
#pragma once

namespace vantor {

// Probes host (address text, no name resolution) on TCP port; returns whole milliseconds, at least 1,
// or 1000 for any failure. Every call lasts at most about one second, every failure about one second.
int PortDelayAsync(const char* host, int port);

}  // namespace vantor
