// What the speed-test survey finds, as records for presenters to show.
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "records/station.h"

namespace vantor {

inline constexpr int kSpeedReportRowsMax = 100;
inline constexpr size_t kSpeedRowIpSize = 20;
inline constexpr size_t kSpeedRowNameSize = 32;

// A speed-test server seen for the first time; number counts from 1.
struct SpeedServerFound {
  timeval when{};
  int number = 0;
  char ip[kSpeedRowIpSize] = "";
  StationStamp station = {};  // whose record it is
};

// One server's line of the report.
struct SpeedReportRow {
  char ip[kSpeedRowIpSize] = "";
  char name[kSpeedRowNameSize] = "";
  int responses = 0;  // answered requests
  int requests = 0;   // requests, answered or not
  int fastestMs = -1; // -1 without a response
  int averageMs = -1; // truncated, -1 without a response
};

using SpeedReportRows = std::vector<SpeedReportRow>;

// The report of a speed test that has gone quiet: every known server, in the order they were learned.
// The rows sit apart, shared, so the record stays small where records wait for the output thread; a report
// comes at most once a minute, so making its rows costs nothing that matters.
struct SpeedReport {
  timeval when{};
  std::shared_ptr<const SpeedReportRows> rows;  // none: no server to report
  StationStamp station = {};  // whose record it is
};

}  // namespace vantor
