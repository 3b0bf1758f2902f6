// Listening sockets and accepted connections on Linux (POSIX only; Windows takes tcp_listener_windows.cpp).
#if !defined(_WIN32)
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/socket_system.h"
#include "platform/tcp_listener.h"

namespace vantor::platform {
namespace {

constexpr int kBacklog = 64;

// Waits for events on one descriptor, through interruptions: true when one came in time.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd watch{fd, events, 0};
  for (;;) {
    const int ready = poll(&watch, 1, timeoutMs);
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

}  // namespace

void TcpConnection::Close() {
  if (handle_ != kNone) close(sockets::Native(handle_));
  handle_ = kNone;
}

long TcpConnection::Receive(char* into, size_t size, int timeoutMs) {
  if (!WaitFor(sockets::Native(handle_), POLLIN, timeoutMs)) return -1;
  for (;;) {
    const ssize_t got = recv(sockets::Native(handle_), into, size, 0);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) return -1;
  }
}

bool TcpConnection::Readable(int timeoutMs) { return WaitFor(sockets::Native(handle_), POLLIN, timeoutMs); }

bool TcpConnection::SendAll(const char* bytes, size_t size, int timeoutMs) {
  while (size > 0) {
    if (!WaitFor(sockets::Native(handle_), POLLOUT, timeoutMs)) return false;
    const ssize_t sent = send(sockets::Native(handle_), bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    bytes += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

void TcpConnection::SendWithoutWaiting(const char* bytes, size_t size) {
  [[maybe_unused]] const ssize_t sent = send(sockets::Native(handle_), bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool TcpListener::Listen(const TcpEndpoint& at, int* error) {
  Close();
  const int fd = socket(at.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  // A monitor started again at once takes its port back from connections still closing.
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage storage;
  const sockets::AddressLength length = sockets::FillAddress(at, &storage);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 || listen(fd, kBacklog) != 0) {
    *error = errno;
    close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

void TcpListener::Close() {
  if (handle_ != kNone) close(sockets::Native(handle_));
  handle_ = kNone;
}

TcpConnection TcpListener::Accept(int timeoutMs) {
  if (handle_ == kNone || !WaitFor(sockets::Native(handle_), POLLIN, timeoutMs)) return TcpConnection();
  const int fd = accept4(sockets::Native(handle_), nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? TcpConnection() : TcpConnection(fd);
}

}  // namespace vantor::platform
#endif  // !_WIN32
