// TCP sockets on Linux (POSIX only; the Windows build takes tcp_socket_windows.cpp).
#if !defined(_WIN32)
#include "platform/tcp_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

#include "platform/socket_system.h"

namespace vantor::platform {
namespace {

// A check of a few sockets (one probe) needs no memory of its own.
constexpr size_t kWatchesOnStack = 16;

int Descriptor(intptr_t handle) { return static_cast<int>(handle); }

// A refused non-blocking connect makes the socket writable too on Linux, with its error in SO_ERROR:
// only both together mean a connection.
bool Established(const pollfd& watch) {
  if ((watch.revents & POLLOUT) == 0) return false;
  int error = -1;
  socklen_t size = sizeof error;
  return getsockopt(watch.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

}  // namespace

int sockets::StartService() { return 0; }

bool TcpSocket::Open(bool ipv6, bool nonBlocking, int* error) {
  Close();
  const int type = SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0);
  const int fd = socket(ipv6 ? AF_INET6 : AF_INET, type, 0);
  if (fd < 0) {
    if (error != nullptr) *error = errno;
    return false;
  }
  handle_ = fd;
  return true;
}

void TcpSocket::Close() {
  if (handle_ != kNone) close(Descriptor(handle_));
  handle_ = kNone;
}

int TcpSocket::SetTimeoutMs(TransferTimeout which, int ms) {
  const timeval limit{ms / 1000, (ms % 1000) * 1000};
  const int option = which == TransferTimeout::kReceive ? SO_RCVTIMEO : SO_SNDTIMEO;
  return setsockopt(Descriptor(handle_), SOL_SOCKET, option, &limit, sizeof limit) == 0 ? 0 : errno;
}

void TcpSocket::MakeNonBlocking() {
  const int flags = fcntl(Descriptor(handle_), F_GETFL);
  if (flags >= 0) fcntl(Descriptor(handle_), F_SETFL, flags | O_NONBLOCK);
}

ConnectStart TcpSocket::StartConnect(const TcpEndpoint& to) {
  sockaddr_storage storage;
  const sockets::AddressLength length = sockets::FillAddress(to, &storage);
  if (connect(Descriptor(handle_), reinterpret_cast<const sockaddr*>(&storage), length) == 0)
    return ConnectStart::kConnected;
  return errno == EINPROGRESS ? ConnectStart::kPending : ConnectStart::kFailed;
}

int WaitForConnections(TcpSocket* sockets, bool* established, size_t count, int timeoutMs) {
  pollfd onStack[kWatchesOnStack];
  std::vector<pollfd> onHeap;
  pollfd* watches = onStack;
  if (count > kWatchesOnStack) {
    onHeap.resize(count);
    watches = onHeap.data();
  }
  for (size_t i = 0; i < count; ++i) {
    established[i] = false;
    // poll leaves out negative descriptors, so closed sockets keep their places.
    watches[i] = pollfd{Descriptor(sockets[i].handle_), POLLOUT, 0};
  }
  if (poll(watches, count, timeoutMs) < 0) return -1;
  int made = 0;
  for (size_t i = 0; i < count; ++i) {
    if (watches[i].fd < 0 || !Established(watches[i])) continue;
    established[i] = true;
    ++made;
  }
  return made;
}

}  // namespace vantor::platform
#endif  // !_WIN32
