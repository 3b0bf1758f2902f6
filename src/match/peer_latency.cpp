// Latency of a peer-to-peer match: request/response timing, antenna estimate, fluctuation test.
#include "match/peer_latency.h"

#include <cstdlib>

namespace vantor {

int RequestLatencyMs(int32_t requestMicros, int32_t responseMicros) {
  // Widened so that out-of-range fields from a damaged capture file cannot overflow.
  const int64_t latency = (static_cast<int64_t>(responseMicros) - requestMicros) / 1000;
  return static_cast<int>(latency < 0 ? latency + 1000 : latency);
}

int PeerAntennaEstimate(int latencyMs) {
  if (latencyMs <= 20) return 5;
  if (latencyMs < 90) return 4;
  if (latencyMs < 150) return 3;
  if (latencyMs <= 190) return 2;
  return 1;
}

bool IsLatencyFluctuation(int latencyMs, int previousMs, float lastLossLinePercent) {
  const int change = std::abs(latencyMs - previousMs);
  if (change > 15 && latencyMs < 100) return true;
  if (latencyMs >= 100 && change * 100 / latencyMs > 20) return true;
  // Large jumps of a slow connection count only once a loss line has been printed in the match.
  return change > 50 && lastLossLinePercent != -1.0f;
}

}  // namespace vantor
