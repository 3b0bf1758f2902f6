// Stand-ins on Windows for the latency probe and the port scan until their Winsock sides land: a probe
// fails after its second, as a refused one does, and a scan finds nothing.
#include "platform/clock.h"
#include "probe/port_scan.h"
#include "probe/tcp_probe.h"

namespace vantor {

int ProbeLatencyMs(const char*, int, ProbeProblems*) {
  constexpr int kFailureMs = 1000;
  platform::SleepMs(kFailureMs);
  return kFailureMs;
}

PortScanOutcome ScanServerPorts(const char*, const OpenPortFound&, const std::stop_token&) {
  PortScanOutcome outcome;
  outcome.finished = true;
  return outcome;
}

}  // namespace vantor
