// The TCP connect latency probe.
#include "probe/tcp_probe.h"

#include <cstdint>
#include <cstring>

#include "net/address_text.h"
#include "platform/clock.h"
#include "platform/tcp_socket.h"
#include "platform/time_difference.h"

namespace vantor {
namespace {

constexpr int kFailureMs = 1000;
constexpr int kConnectWaitMs = 1000;
constexpr size_t kShortestIPv6Text = 19;  // shorter texts are taken as IPv4

// A refused connection comes back at once on Linux, and the monitor probes again straight after a
// failure: every failure takes the rest of its second here so the server is not hammered.
int FailAfterTheSecond(int64_t callStartMs) {
  const int64_t spentMs = platform::MonotonicMs() - callStartMs;
  if (spentMs < kFailureMs) platform::SleepMs(static_cast<int>(kFailureMs - spentMs));
  return kFailureMs;
}

// Durations come from the monotonic clock, so a wall clock step cannot bend a latency.
timeval MonotonicNow() { return platform::FromMicros(platform::MonotonicMicros()); }

void SetOneSecondTimeout(platform::TcpSocket& socket, platform::TransferTimeout which, const char* name,
                         ProbeProblems* problems) {
  const int error = socket.SetTimeoutMs(which, 1000);
  if (error != 0 && problems != nullptr) problems->Add(ProbeProblem::Kind::kSocketOption, error, name);
}

// True when the connection is established within the wait limit.
bool ConnectWithinLimit(platform::TcpSocket& socket, const platform::TcpEndpoint& server) {
  switch (socket.StartConnect(server)) {
    case platform::ConnectStart::kConnected:
      return true;
    case platform::ConnectStart::kFailed:
      // Its error has been consumed: a later wait would show a writable socket with no error, which
      // must not pass for a connection.
      return false;
    case platform::ConnectStart::kPending:
      break;
  }
  bool established = false;
  return platform::WaitForConnections(&socket, &established, 1, kConnectWaitMs) == 1 && established;
}

}  // namespace

int ProbeLatencyMs(const char* host, int port, ProbeProblems* problems) {
  const int64_t callStartMs = platform::MonotonicMs();
  if (host == nullptr || host[0] == '\0') return FailAfterTheSecond(callStartMs);

  platform::TcpEndpoint server;
  server.ipv6 = std::strlen(host) >= kShortestIPv6Text;
  server.port = static_cast<uint16_t>(port);
  platform::TcpSocket socket;
  int socketError = 0;
  socket.Open(server.ipv6, false, &socketError);

  const int converted = ParseAddressText(server.ipv6 ? kFamilyIPv6 : kFamilyIPv4, host, server.address);
  if (converted != 1 && problems != nullptr) problems->Add(ProbeProblem::Kind::kBadAddress, 0, host);

  if (!socket.IsOpen()) {
    if (problems != nullptr) problems->Add(ProbeProblem::Kind::kProbeSocket, socketError);
    return FailAfterTheSecond(callStartMs);
  }
  SetOneSecondTimeout(socket, platform::TransferTimeout::kReceive, "SO_RCVTIMEO", problems);
  SetOneSecondTimeout(socket, platform::TransferTimeout::kSend, "SO_SNDTIMEO", problems);
  if (converted != 1) {
    // Linux takes the zero address for this host itself: connecting to it could reach a local
    // listener and pass for the server.
    socket.Close();
    return FailAfterTheSecond(callStartMs);
  }

  const timeval start = MonotonicNow();
  socket.MakeNonBlocking();
  const bool established = ConnectWithinLimit(socket, server);
  const timeval end = MonotonicNow();
  const int elapsedMicros = MicrosBetween(&end, &start);
  socket.Close();

  if (!established) return FailAfterTheSecond(callStartMs);
  const int latencyMs = elapsedMicros / 1000;
  if (latencyMs < 1) return 1;
  if (latencyMs > kFailureMs) return kFailureMs;
  return latencyMs;
}

}  // namespace vantor
