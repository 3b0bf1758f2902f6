// Latency of a peer-to-peer match from the game's own request and response times, and what it means.
#pragma once

#include <cstdint>

namespace vantor {

// Milliseconds from a request to its response, from the microsecond fields of their capture times
// only: (response - request) / 1000 truncated toward zero, plus 1000 when negative. A response more
// than a second late gives its delay modulo one second.
int RequestLatencyMs(int32_t requestMicros, int32_t responseMicros);

// Antenna bars the game is expected to show for a peer-to-peer latency, 1 to 5.
int PeerAntennaEstimate(int latencyMs);

// True when a new latency sample differs enough from the previous one to deserve a line of its own.
// lastLossLinePercent is the loss rate of the last report line of the match, -1.0 when none was printed.
bool IsLatencyFluctuation(int latencyMs, int previousMs, float lastLossLinePercent);

}  // namespace vantor
