// The speed-test report, printed once a speed test has gone quiet.
#include "speedtest/speed_report.h"

#include "console/console_helpers.h"
#include "console/console_out.h"
#include "console/text_builder.h"

namespace vantor {

std::atomic<int32_t> g_bFirstSpeedTest{0};

namespace {

// A burst smaller than this after the first report is not worth a table.
constexpr int kMessagesForLaterReport = 1000;
constexpr int kEntriesPerLine = 3;

// Heading plus every record at its widest (a full name and four ten-digit figures) fits.
constexpr size_t kReportSize = 128 + kSpeedServerMax * 96;

}  // namespace

SpeedStatistics ComputeSpeedStatistics(const SpeedServer& server) {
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

void printSpeedServer() {
  if (g_bFirstSpeedTest == 0)
    g_bFirstSpeedTest = 1;
  else if (g_nSpeedTestMsgNum < kMessagesForLaterReport)
    return;

  // One text, so the table is not broken up by dots other threads print meanwhile.
  char report[kReportSize];
  TextBuilder text(report, sizeof report);
  char now[kTimeTextSize];
  text.Append("\n\n%s In-game speed test...... [response/request](Fastest / Average ms)\n", NowString(now));
  const int count = g_nSpeedServerNumber.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
    const SpeedStatistics stats = ComputeSpeedStatistics(g_speedservers[i]);
    text.Append("%18s[%2d/%2d] %3d/%3dms", g_speedservers[i].name, stats.responses, stats.requests, stats.fastest,
                stats.average);
    if ((i + 1) % kEntriesPerLine == 0) text.AppendChar('\n');
  }
  console::Write(console::Stream::Out, text.View());

  g_bNewSpeedTest = 0;
  g_bFirstSpeedTest = 1;
  g_nSpeedTestMsgNum = 0;
  InitSpeedServer();
}

}  // namespace vantor
