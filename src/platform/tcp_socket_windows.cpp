// TCP sockets on Windows, through Winsock (Windows only; other systems take tcp_socket_posix.cpp).
#if defined(_WIN32)
#include "platform/tcp_socket.h"

#include <vector>

#include "platform/socket_system.h"

namespace vantor::platform {
namespace {

// A check of a few sockets (one probe) needs no memory of its own.
constexpr size_t kWatchesOnStack = 16;

SOCKET Native(intptr_t handle) { return static_cast<SOCKET>(handle); }

// Winsock reports a refused connect as an error or a hang-up, not as writable (older versions report
// nothing at all, so it stays unsettled until the wait ends): a connection needs writable, neither of
// those, and no error left in SO_ERROR.
bool Established(const WSAPOLLFD& watch) {
  if ((watch.revents & POLLWRNORM) == 0 || (watch.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
  int error = -1;
  int size = sizeof error;
  return getsockopt(watch.fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 && error == 0;
}

}  // namespace

// Winsock is started once for the whole process, by whichever thread needs it first, and never stopped:
// the scan's threads may still hold sockets while the program ends.
int sockets::StartService() {
  static const int error = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return error;
}

bool TcpSocket::Open(bool ipv6, bool nonBlocking, int* error) {
  Close();
  if (const int startError = sockets::StartService(); startError != 0) {
    if (error != nullptr) *error = startError;
    return false;
  }
  // Not inheritable: a lookup tool started meanwhile must not hold the scan's connections open.
  const SOCKET made = WSASocketW(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (made == INVALID_SOCKET) {
    if (error != nullptr) *error = WSAGetLastError();
    return false;
  }
  handle_ = static_cast<intptr_t>(made);
  if (ipv6) {
    // Windows makes IPv6 sockets IPv6-only, Linux does not: an IPv4-mapped address reaches the IPv4
    // server here as it does there.
    const DWORD off = 0;
    setsockopt(made, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&off), sizeof off);
  }
  if (nonBlocking) MakeNonBlocking();
  return true;
}

void TcpSocket::Close() {
  if (handle_ != kNone) closesocket(Native(handle_));
  handle_ = kNone;
}

int TcpSocket::SetTimeoutMs(TransferTimeout which, int ms) {
  // Winsock takes the time-out as milliseconds in a DWORD, not as a timeval.
  const DWORD limit = static_cast<DWORD>(ms);
  const int option = which == TransferTimeout::kReceive ? SO_RCVTIMEO : SO_SNDTIMEO;
  return setsockopt(Native(handle_), SOL_SOCKET, option, reinterpret_cast<const char*>(&limit), sizeof limit) == 0
             ? 0
             : WSAGetLastError();
}

void TcpSocket::MakeNonBlocking() {
  u_long on = 1;
  ioctlsocket(Native(handle_), FIONBIO, &on);
}

ConnectStart TcpSocket::StartConnect(const TcpEndpoint& to) {
  sockaddr_storage storage;
  const sockets::AddressLength length = sockets::FillAddress(to, &storage);
  if (connect(Native(handle_), reinterpret_cast<const sockaddr*>(&storage), length) == 0)
    return ConnectStart::kConnected;
  // Winsock says "would block" where POSIX says "in progress".
  return WSAGetLastError() == WSAEWOULDBLOCK ? ConnectStart::kPending : ConnectStart::kFailed;
}

int WaitForConnections(TcpSocket* sockets, bool* established, size_t count, int timeoutMs) {
  // WSAPoll takes no closed sockets, so only the open ones are watched; where[k] is the place of the
  // k-th watched socket among sockets.
  WSAPOLLFD watchesOnStack[kWatchesOnStack];
  size_t whereOnStack[kWatchesOnStack];
  std::vector<WSAPOLLFD> watchesOnHeap;
  std::vector<size_t> whereOnHeap;
  WSAPOLLFD* watches = watchesOnStack;
  size_t* where = whereOnStack;
  if (count > kWatchesOnStack) {
    watchesOnHeap.resize(count);
    whereOnHeap.resize(count);
    watches = watchesOnHeap.data();
    where = whereOnHeap.data();
  }
  size_t watched = 0;
  for (size_t i = 0; i < count; ++i) {
    established[i] = false;
    if (!sockets[i].IsOpen()) continue;
    watches[watched] = WSAPOLLFD{Native(sockets[i].handle_), POLLWRNORM, 0};
    where[watched] = i;
    ++watched;
  }
  if (watched == 0) {
    // WSAPoll refuses an empty set; the wait is a plain sleep then.
    if (timeoutMs > 0) Sleep(static_cast<DWORD>(timeoutMs));
    return 0;
  }
  if (WSAPoll(watches, static_cast<ULONG>(watched), timeoutMs) == SOCKET_ERROR) return -1;
  int made = 0;
  for (size_t k = 0; k < watched; ++k) {
    if (!Established(watches[k])) continue;
    established[where[k]] = true;
    ++made;
  }
  return made;
}

}  // namespace vantor::platform
#endif  // _WIN32
