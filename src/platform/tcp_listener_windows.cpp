// Listening sockets and accepted connections on Windows, through Winsock (other systems take
// tcp_listener_posix.cpp).
#if defined(_WIN32)
#include "platform/socket_system.h"
#include "platform/tcp_listener.h"

namespace vantor::platform {
namespace {

constexpr int kBacklog = 64;

bool WaitFor(SOCKET socket, SHORT events, int timeoutMs) {
  WSAPOLLFD watch{socket, events, 0};
  return WSAPoll(&watch, 1, timeoutMs) > 0;
}

void SetBlocking(SOCKET socket, bool blocking) {
  u_long off = blocking ? 0 : 1;
  ioctlsocket(socket, FIONBIO, &off);
}

}  // namespace

void TcpConnection::Close() {
  if (handle_ != kNone) closesocket(sockets::Native(handle_));
  handle_ = kNone;
}

long TcpConnection::Receive(char* into, size_t size, int timeoutMs) {
  if (!WaitFor(sockets::Native(handle_), POLLRDNORM, timeoutMs)) return -1;
  const int got = recv(sockets::Native(handle_), into, static_cast<int>(size), 0);
  return got == SOCKET_ERROR ? -1 : got;
}

bool TcpConnection::Readable(int timeoutMs) { return WaitFor(sockets::Native(handle_), POLLRDNORM, timeoutMs); }

bool TcpConnection::SendAll(const char* bytes, size_t size, int timeoutMs) {
  const SOCKET socket = sockets::Native(handle_);
  SetBlocking(socket, false);
  bool whole = true;
  while (size > 0) {
    if (!WaitFor(socket, POLLWRNORM, timeoutMs)) {
      whole = false;
      break;
    }
    const int sent = send(socket, bytes, static_cast<int>(size), 0);
    if (sent == SOCKET_ERROR) {
      if (WSAGetLastError() == WSAEWOULDBLOCK) continue;
      whole = false;
      break;
    }
    bytes += sent;
    size -= static_cast<size_t>(sent);
  }
  SetBlocking(socket, true);
  return whole;
}

void TcpConnection::SendWithoutWaiting(const char* bytes, size_t size) {
  const SOCKET socket = sockets::Native(handle_);
  SetBlocking(socket, false);
  send(socket, bytes, static_cast<int>(size), 0);
  SetBlocking(socket, true);
}

bool TcpListener::Listen(const TcpEndpoint& at, int* error) {
  Close();
  if (const int startError = sockets::StartService(); startError != 0) {
    *error = startError;
    return false;
  }
  const SOCKET made = WSASocketW(at.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                 WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (made == INVALID_SOCKET) {
    *error = WSAGetLastError();
    return false;
  }
  // No other program may take the port while the monitor holds it (Windows lets SO_REUSEADDR steal it).
  const BOOL on = TRUE;
  setsockopt(made, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_storage storage;
  const sockets::AddressLength length = sockets::FillAddress(at, &storage);
  if (bind(made, reinterpret_cast<const sockaddr*>(&storage), length) != 0 || listen(made, kBacklog) != 0) {
    *error = WSAGetLastError();
    closesocket(made);
    return false;
  }
  handle_ = static_cast<intptr_t>(made);
  return true;
}

void TcpListener::Close() {
  if (handle_ != kNone) closesocket(sockets::Native(handle_));
  handle_ = kNone;
}

TcpConnection TcpListener::Accept(int timeoutMs) {
  if (handle_ == kNone || !WaitFor(sockets::Native(handle_), POLLRDNORM, timeoutMs)) return TcpConnection();
  const SOCKET accepted = accept(sockets::Native(handle_), nullptr, nullptr);
  if (accepted == INVALID_SOCKET) return TcpConnection();
  // Not inheritable: a lookup tool started meanwhile must not hold a client's connection open.
  SetHandleInformation(reinterpret_cast<HANDLE>(accepted), HANDLE_FLAG_INHERIT, 0);
  return TcpConnection(static_cast<intptr_t>(accepted));
}

}  // namespace vantor::platform
#endif  // _WIN32
