// The speed-test report, printed once a speed test has gone quiet.
#include "speedtest/speed_report.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/clock.h"

namespace vantor {

namespace {

// A burst smaller than this after the first report is not worth a table.
constexpr int kMessagesForLaterReport = 1000;

}  // namespace

SpeedStatistics ComputeSpeedStatistics(const SpeedTestServer& server) {
  SpeedStatistics stats;
  int64_t sum = 0;
  // Only blocks with requests in them: a speed test uses a few hundred numbers of the 65536.
  const uint64_t blocks = SpeedSequenceBlocksInUse(server);
  for (size_t seq = 0; seq < kSpeedSequenceCount; ++seq) {
    if ((blocks >> (seq / kSpeedSequencesPerBlock) & 1) == 0) {
      seq += kSpeedSequencesPerBlock - 1;
      continue;
    }
    const int result = SpeedResult(server, static_cast<uint16_t>(seq));
    if (result < 0) continue;
    ++stats.requests;
    if (result == 0) continue;
    ++stats.responses;
    sum += result;
    if (stats.fastest < 0 || result < stats.fastest) stats.fastest = result;
  }
  if (stats.responses > 0) stats.average = static_cast<int>(sum / stats.responses);
  return stats;
}

bool TakeSpeedReportWhenDue(SpeedReport* report) {
  if (Survey().firstReportMade == 0)
    Survey().firstReportMade = 1;
  else if (Survey().messagesSinceReport < kMessagesForLaterReport)
    return false;

  report->when = platform::Now();
  const int count = Survey().serverCount.load(std::memory_order_acquire);
  auto rows = std::make_shared<SpeedReportRows>();
  rows->reserve(static_cast<size_t>(std::clamp(count, 0, kSpeedReportRowsMax)));
  for (int i = 0; i < count && i < kSpeedReportRowsMax; ++i) {
    const SpeedStatistics stats = ComputeSpeedStatistics(Survey().servers[i]);
    SpeedReportRow& row = rows->emplace_back();
    std::snprintf(row.ip, sizeof row.ip, "%s", Survey().servers[i].ip);
    std::snprintf(row.name, sizeof row.name, "%s", Survey().servers[i].name);
    row.responses = stats.responses;
    row.requests = stats.requests;
    row.fastestMs = stats.fastest;
    row.averageMs = stats.average;
  }
  report->rows = std::move(rows);

  Survey().activitySinceReport = 0;
  Survey().firstReportMade = 1;
  Survey().messagesSinceReport = 0;
  ClearSpeedActivity();
  return true;
}

}  // namespace vantor
