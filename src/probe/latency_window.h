// The arithmetic of the server monitor: failure threshold, antenna estimate, pacing and windows of probes.
#pragma once

namespace vantor {

// Probes per window and the result from which a probe counts as failed.
inline constexpr int kProbesPerWindow = 6;
inline constexpr int kFailedProbeMs = 900;

// True when a probe result counts as a failure.
bool IsFailedProbe(int latencyMs);

// Antenna bars (1 to 5) the game is expected to show for a first latency.
int AntennaBars(int firstLatencyMs);

// What is left of the probe's second after a successful probe, in ms (latency taken within 0..900).
int RestOfSecondMs(int latencyMs);

// Window average, truncated; count must be above 0.
int WindowAverage(int sumMs, int count);

// True when a window average has moved markedly from the previous latency (-1 when none is known):
// more than 15 per cent, and either a previous latency above 79 ms or a change above 10 ms.
bool LatencyMovedMarkedly(int previousMs, int averageMs);

}  // namespace vantor
