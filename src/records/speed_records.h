// What the speed-test survey finds, as records for presenters to show.
#pragma once

#include <sys/time.h>

#include <cstddef>

namespace vantor {

inline constexpr int kSpeedReportRowsMax = 100;
inline constexpr size_t kSpeedRowIpSize = 20;
inline constexpr size_t kSpeedRowNameSize = 32;

// A speed-test server seen for the first time; number counts from 1.
struct SpeedServerFound {
  timeval when{};
  int number = 0;
  char ip[kSpeedRowIpSize] = "";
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

// The report of a speed test that has gone quiet: every known server, in the order they were learned.
struct SpeedReport {
  timeval when{};
  int rowCount = 0;
  SpeedReportRow rows[kSpeedReportRowsMax];
};

}  // namespace vantor
