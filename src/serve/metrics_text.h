// /metrics: the monitor's figures in Prometheus's text format (version 0.0.4), one series per station.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "records/match_records.h"

namespace vantor {

// The latency histogram's upper bounds: the console's 50 ms buckets, 0.05 s to 1.5 s, then +Inf.
inline constexpr int kMetricsBucketMs = kHistogramBucketMs;
inline constexpr size_t kMetricsBuckets = kHistogramBuckets;

// What one station's metrics show.
struct StationFigures {
  bool matchOn = false;
  int32_t mode = kModeNone;                            // of the match on, or of the last one
  int latencyMs = -1;                                  // the latest measured; -1: none yet
  double lossPercent = -1.0;                           // of the last loss report; -1: none yet
  std::map<std::pair<int32_t, bool>, uint64_t> ended;  // matches ended, by mode and logged
  std::array<uint64_t, kMetricsBuckets> buckets{};     // samples no larger than each bound, not summed
  uint64_t samples = 0;
  double latencySumSeconds = 0.0;
  uint64_t probesFailed = 0;
  uint64_t scans = 0;
  int serverMatches = -1;  // at the last scan; -1: no scan yet

  // One latency sample or probe, in the histogram.
  void Observe(int latencyMs);
};

struct MonitorFigures {
  std::map<std::string, StationFigures> stations;  // by the station's label
  uint64_t captureDropped = 0;
  uint64_t webClients = 0;
  uint64_t streamsDropped = 0;
  std::string version;
  std::string source;  // git describe, or empty
};

// The exposition text, # HELP and # TYPE before each family.
std::string MetricsText(const MonitorFigures& figures);

// The content type Prometheus expects for that text.
inline constexpr char kMetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace vantor
