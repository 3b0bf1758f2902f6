// Cost of the match start's reset (MatchInit) and of the speed-test report.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "match/match_session.h"
#include "speedtest/speed_report.h"
#include "speedtest/speed_servers.h"

namespace vantor::bench {
namespace {

// MatchInit with the request table untouched (range 0) or with that many requests recorded since the last
// reset, spread over the whole index range as a long session's would be.
void BM_MatchInit(benchmark::State& state) {
  BenchSession session;
  const auto recorded = static_cast<uint32_t>(state.range(0));
  const uint32_t stride = recorded > 0 ? kRequestTableEntries / recorded : 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (uint32_t i = 0; i < recorded; ++i) RequestTimeSet(i * stride + 1, 1);
    state.ResumeTiming();
    MatchInit(kModeRelayed);
  }
}
BENCHMARK(BM_MatchInit)->Arg(0)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// The report after a speed test: every server's statistics, the table text, the clear. Range 0: rounds of
// requests (each answered) recorded for each built-in server.
void BM_SpeedReport(benchmark::State& state) {
  BenchSession session;
  const auto rounds = static_cast<uint16_t>(state.range(0));
  const int servers = g_nSpeedServerNumber.load();
  for (auto _ : state) {
    state.PauseTiming();
    for (int s = 0; s < servers; ++s) {
      for (uint16_t seq = 1; seq <= rounds; ++seq) {
        CheckSpeadServer(g_speedservers[s].ip, seq, timeval{kCaptureStartSeconds, 0}, 0);
        CheckSpeadServer(g_speedservers[s].ip, seq, timeval{kCaptureStartSeconds, 30'000}, 1);
      }
    }
    g_bFirstSpeedTest = 0;  // due at once, as the first report of the process is
    state.ResumeTiming();
    printSpeedServer();
  }
}
BENCHMARK(BM_SpeedReport)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantor::bench
