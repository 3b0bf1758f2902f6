// The TCP connect latency probe.
#include "probe/tcp_probe.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "net/address_text.h"
#include "platform/clock.h"
#include "platform/time_difference.h"

namespace vantor {
namespace {

constexpr int kFailureMs = 1000;
constexpr int kConnectWaitMs = 1000;
constexpr size_t kShortestIPv6Text = 19;  // shorter texts are taken as IPv4

union SocketAddress {
  sockaddr any;
  sockaddr_in v4;
  sockaddr_in6 v6;
};

// A refused connection comes back at once on Linux, and the monitor probes again straight after a
// failure: every failure takes the rest of its second here so the server is not hammered.
int FailAfterTheSecond(int64_t callStartMs) {
  const int64_t spentMs = platform::MonotonicMs() - callStartMs;
  if (spentMs < kFailureMs) platform::SleepMs(static_cast<int>(kFailureMs - spentMs));
  return kFailureMs;
}

// Durations come from the monotonic clock, so a wall clock step cannot bend a latency.
timeval MonotonicNow() { return platform::FromMicros(platform::MonotonicMicros()); }

void SetOneSecondTimeout(int fd, int option, const char* name, ProbeProblems* problems) {
  const timeval oneSecond{1, 0};
  if (setsockopt(fd, SOL_SOCKET, option, &oneSecond, sizeof oneSecond) != 0 && problems != nullptr)
    problems->Add(ProbeProblem::Kind::kSocketOption, errno, name);
}

// True when the connection is established within the wait limit.
bool ConnectWithinLimit(int fd, const SocketAddress& address, socklen_t length) {
  if (connect(fd, &address.any, length) == 0) return true;
  // Any other error has failed already and been consumed: a later poll would show a writable socket
  // with no error, which must not pass for a connection.
  if (errno != EINPROGRESS) return false;
  pollfd watch{fd, POLLOUT, 0};
  if (poll(&watch, 1, kConnectWaitMs) <= 0) return false;
  // A refusal makes the socket writable too on Linux; only SO_ERROR tells them apart.
  int error = -1;
  socklen_t size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
  return error == 0;
}

}  // namespace

int ProbeLatencyMs(const char* host, int port, ProbeProblems* problems) {
  const int64_t callStartMs = platform::MonotonicMs();
  if (host == nullptr || host[0] == '\0') return FailAfterTheSecond(callStartMs);

  const bool ipv6 = std::strlen(host) >= kShortestIPv6Text;
  const int fd = socket(ipv6 ? kFamilyIPv6 : kFamilyIPv4, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int socketError = errno;

  SocketAddress address;
  std::memset(&address, 0, sizeof address);
  socklen_t addressLength = 0;
  const uint16_t networkPort = htons(static_cast<uint16_t>(port));
  int converted = 0;
  if (ipv6) {
    address.v6.sin6_family = AF_INET6;
    address.v6.sin6_port = networkPort;
    converted = ParseAddressText(kFamilyIPv6, host, address.v6.sin6_addr.s6_addr);
    addressLength = sizeof address.v6;
  } else {
    address.v4.sin_family = AF_INET;
    address.v4.sin_port = networkPort;
    converted = ParseAddressText(kFamilyIPv4, host, reinterpret_cast<unsigned char*>(&address.v4.sin_addr));
    addressLength = sizeof address.v4;
  }
  if (converted != 1 && problems != nullptr) problems->Add(ProbeProblem::Kind::kBadAddress, 0, host);

  if (fd < 0) {
    if (problems != nullptr) problems->Add(ProbeProblem::Kind::kProbeSocket, socketError);
    return FailAfterTheSecond(callStartMs);
  }
  SetOneSecondTimeout(fd, SO_RCVTIMEO, "SO_RCVTIMEO", problems);
  SetOneSecondTimeout(fd, SO_SNDTIMEO, "SO_SNDTIMEO", problems);
  if (converted != 1) {
    // Linux takes the zero address for this host itself: connecting to it could reach a local
    // listener and pass for the server.
    close(fd);
    return FailAfterTheSecond(callStartMs);
  }

  const timeval start = MonotonicNow();
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const bool established = ConnectWithinLimit(fd, address, addressLength);
  const timeval end = MonotonicNow();
  const int elapsedMicros = MicrosBetween(&end, &start);
  close(fd);

  if (!established) return FailAfterTheSecond(callStartMs);
  const int latencyMs = elapsedMicros / 1000;
  if (latencyMs < 1) return 1;
  if (latencyMs > kFailureMs) return kFailureMs;
  return latencyMs;
}

}  // namespace vantor
