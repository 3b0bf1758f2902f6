// Cost of the match start's reset (StartNewMatch) and of the speed-test report.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "match/match_progress.h"
#include "match/match_tracker.h"
#include "support/session_state.h"
#include "support/test_tracker.h"
#include "presentation/console_presenter.h"
#include "records/speed_records.h"
#include "speedtest/speed_report.h"
#include "speedtest/speed_servers.h"

namespace vantor::bench {
namespace {

// StartNewMatch after range 0 requests were recorded since the last reset: with range 1 = 1 spread over the
// whole index range (a page of the table each, the worst case), with 0 consecutive indices as a counter
// gives them.
void BM_StartNewMatch(benchmark::State& state) {
  BenchSession session;
  const auto recorded = static_cast<uint32_t>(state.range(0));
  const uint32_t stride = recorded > 0 && state.range(1) != 0 ? kRequestTableEntries / recorded : 1;
  for (auto _ : state) {
    state.PauseTiming();
    for (uint32_t i = 0; i < recorded; ++i) RequestTimeSet(i * stride + 1, 1);
    state.ResumeTiming();
    test::CurrentTracker().StartNewMatch(kModeRelayed, platform::Now());
  }
}
BENCHMARK(BM_StartNewMatch)
    ->ArgNames({"requests", "spread"})
    ->Args({0, 0})
    ->Args({10'000, 0})
    ->Args({100, 1})
    ->Args({1'000, 1})
    ->Args({10'000, 1})
    ->Unit(benchmark::kMicrosecond);

// The report after a speed test: every server's statistics, the table text, the clear. Range 0: rounds of
// requests (each answered) recorded for each built-in server.
void BM_SpeedReport(benchmark::State& state) {
  BenchSession session;
  const auto rounds = static_cast<uint16_t>(state.range(0));
  const int servers = Survey().serverCount.load();
  for (auto _ : state) {
    state.PauseTiming();
    for (int s = 0; s < servers; ++s) {
      for (uint16_t seq = 1; seq <= rounds; ++seq) {
        RecordSpeedMessage(Survey().servers[s].ip, seq, timeval{kCaptureStartSeconds, 0}, 0);
        RecordSpeedMessage(Survey().servers[s].ip, seq, timeval{kCaptureStartSeconds, 30'000}, 1);
      }
    }
    Survey().firstReportMade = 0;  // due at once, as the first report of the process is
    state.ResumeTiming();
    SpeedReport report;
    if (TakeSpeedReportWhenDue(&report)) TheConsolePresenter().On(report);
  }
}
BENCHMARK(BM_SpeedReport)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantor::bench
