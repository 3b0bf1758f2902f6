// Cost of the location text of an opponent's address: the lookup tools run as separate programs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "bench_support.h"
#include "location/location.h"
#include "location/lookup_tool.h"
#include "match/match_session.h"

namespace vantor::bench {
namespace {

// Range 0: 4 for an IPv4 address (one tool, two on Chinese systems), 6 for IPv6 (the IPv6 tool).
void BM_GetAreaFromIP(benchmark::State& state) {
  const std::string folder = VANTOR_IPAREA_TOOLS;
  const char* tool = state.range(0) == 6 ? kToolIpv6 : kToolTallowen;
  if (access((folder + "/" + tool).c_str(), X_OK) != 0) {
    state.SkipWithError("the location tools are not built");
    return;
  }
  BenchSession session;
  SetLookupToolFolder(folder.c_str());
  const char* address = state.range(0) == 6 ? "2001:4860:4860::8888" : "8.8.8.8";
  char area[kAreaNameSize];
  for (auto _ : state) benchmark::DoNotOptimize(GetAreaFromIP(area, sizeof area, address));
  state.SetLabel(area);
  SetLookupToolFolder(nullptr);
}
BENCHMARK(BM_GetAreaFromIP)->ArgName("ipv")->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantor::bench
