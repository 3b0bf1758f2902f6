// The speed-test report: answered and sent requests and the fastest and average response time per server.
#pragma once

#include <atomic>
#include <cstdint>

#include "records/speed_records.h"
#include "speedtest/speed_servers.h"

namespace vantor {

// One server's figures over all its sequence numbers.
struct SpeedStatistics {
  int responses = 0;  // answered requests (a response time above 0 ms)
  int requests = 0;   // requests, answered or not
  int fastest = -1;   // ms, -1 without a response
  int average = -1;   // ms, truncated, -1 without a response
};

SpeedStatistics ComputeSpeedStatistics(const SpeedTestServer& server);

// Fills *report when one is due (the first one always, later ones after 1000 speed-test datagrams) and
// then clears the samples; false when none is due.
bool TakeSpeedReportWhenDue(SpeedReport* report);

}  // namespace vantor
