// The server monitor's arithmetic, free of threads and clocks.
#include "probe/latency_window.h"

#include <cstdlib>

namespace vantor {

bool IsFailedProbe(int latencyMs) { return latencyMs >= kFailedProbeMs; }

int AntennaBars(int firstLatencyMs) {
  if (firstLatencyMs <= 29) return 5;
  if (firstLatencyMs <= 59) return 4;
  if (firstLatencyMs <= 99) return 3;
  if (firstLatencyMs <= 129) return 2;
  return 1;
}

int RestOfSecondMs(int latencyMs) {
  int spent = latencyMs;
  if (spent < 0) spent = 0;
  if (spent > kFailedProbeMs) spent = kFailedProbeMs;
  return 1000 - spent;
}

int WindowAverage(int sumMs, int count) { return sumMs / count; }

bool LatencyMovedMarkedly(int previousMs, int averageMs) {
  const int change = std::abs(averageMs - previousMs);
  // Compared in whole numbers, so exactly 15 per cent is not "more than 15".
  const bool beyondFifteenPercent = previousMs == -1 || change * 100 > 15 * previousMs;
  return beyondFifteenPercent && (previousMs > 79 || change > 10);
}

}  // namespace vantor
