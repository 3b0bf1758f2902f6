// Cost of the location text of an opponent's address: the lookup tools run as separate programs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench_support.h"
#include "location/location.h"
#include "location/lookup_tool.h"
#include "match/match_tracker.h"

namespace vantor::bench {
namespace {

// The n-th address of a family, none asked for before in the run (so the tools run for each).
void NthAddress(char* out, size_t size, bool ipv6, uint32_t n) {
  if (ipv6) {
    std::snprintf(out, size, "2001:4860:4860::%x:%x", (n >> 16) & 0xffff, n & 0xffff);
  } else {
    std::snprintf(out, size, "8.%u.%u.%u", 8 + ((n >> 16) & 0xff), (n >> 8) & 0xff, n & 0xff);
  }
}

// Range 0: 4 for an IPv4 address (one tool, two on Chinese systems), 6 for IPv6 (the IPv6 tool).
// Range 1: 0 for a new address each time (the tools run), 1 for the same one (the text kept for it).
void BM_LookUpLocation(benchmark::State& state) {
  const std::string folder = VANTOR_IPAREA_TOOLS;
  const bool ipv6 = state.range(0) == 6;
  const char* tool = ipv6 ? kToolIpv6 : kToolTallowen;
  if (access((folder + "/" + tool).c_str(), X_OK) != 0) {
    state.SkipWithError("the location tools are not built");
    return;
  }
  BenchSession session;
  SetLookupToolFolder(folder.c_str());
  const bool repeated = state.range(1) == 1;
  // A run number of its own, so that repetitions of the benchmark ask for new addresses as well.
  static uint32_t asked = 0;
  char address[64];
  NthAddress(address, sizeof address, ipv6, asked++);
  char area[kAreaNameSize];
  for (auto _ : state) {
    if (!repeated) NthAddress(address, sizeof address, ipv6, asked++);
    benchmark::DoNotOptimize(LookUpLocation(area, sizeof area, address));
  }
  state.SetLabel(area);
  SetLookupToolFolder(nullptr);
}
BENCHMARK(BM_LookUpLocation)
    ->ArgNames({"ipv", "repeated"})
    ->ArgsProduct({{4, 6}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantor::bench
