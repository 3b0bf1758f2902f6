// TCP sockets on loopback addresses for probe tests: listeners that accept, and bound ports that refuse.
#pragma once

#if defined(_WIN32)
#include "platform/windows_api.h"
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/console_out.h"
#include "platform/clock.h"

namespace vantor::test {

#if defined(_WIN32)
using ListenerSocket = SOCKET;
inline constexpr ListenerSocket kNoListenerSocket = INVALID_SOCKET;
using ListenerAddressLength = int;
inline void CloseListenerSocket(ListenerSocket socket) { closesocket(socket); }
inline int ListenerSocketError() { return WSAGetLastError(); }
inline std::string ListenerErrorText(int error) { return "Winsock error " + std::to_string(error); }
// A new TCP socket; Winsock is started the first time one is made.
inline ListenerSocket NewListenerSocket(int family) {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
  return WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}
#else
using ListenerSocket = int;
inline constexpr ListenerSocket kNoListenerSocket = -1;
using ListenerAddressLength = socklen_t;
inline void CloseListenerSocket(ListenerSocket socket) { close(socket); }
inline int ListenerSocketError() { return errno; }
inline std::string ListenerErrorText(int error) { return std::strerror(error); }
inline ListenerSocket NewListenerSocket(int family) { return socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0); }
#endif

// A TCP socket bound to address:port (port 0 picks a free one). Listening, it accepts connections in
// the kernel; bound only, it holds the port so that connections to it are refused; silent, its queue of
// unaccepted connections is full, so new attempts go unanswered (their SYNs are dropped).
class LoopbackPort {
 public:
  enum Kind { kAccepts, kRefuses, kSilent };

  LoopbackPort(const char* address, uint16_t port, Kind kind = kAccepts) {
    const bool ipv6 = std::strchr(address, ':') != nullptr;
    fd_ = NewListenerSocket(ipv6 ? AF_INET6 : AF_INET);
    if (fd_ == kNoListenerSocket) throw std::runtime_error("socket: " + ListenerErrorText(ListenerSocketError()));
    const int on = 1;
    const char* onValue = reinterpret_cast<const char*>(&on);  // Winsock takes the option as chars
#if !defined(_WIN32)
    // Windows' SO_REUSEADDR would let two sockets share the port: its sockets bind alone already.
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, onValue, sizeof on);
#endif
    sockaddr_storage storage{};
    ListenerAddressLength length = 0;
    if (ipv6) {
      setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, onValue, sizeof on);
      sockaddr_in6 v6{};
      v6.sin6_family = AF_INET6;
      v6.sin6_port = htons(port);
      ::inet_pton(AF_INET6, address, &v6.sin6_addr);
      std::memcpy(&storage, &v6, sizeof v6);
      length = sizeof v6;
    } else {
      sockaddr_in v4{};
      v4.sin_family = AF_INET;
      v4.sin_port = htons(port);
      ::inet_pton(AF_INET, address, &v4.sin_addr);
      std::memcpy(&storage, &v4, sizeof v4);
      length = sizeof v4;
    }
    if (bind(fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0)
      Fail(std::string("bind ") + address + ":" + std::to_string(port));
    if (kind != kRefuses && listen(fd_, kind == kSilent ? 0 : 128) != 0) Fail("listen");
    ListenerAddressLength size = sizeof storage;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &size);
    port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                       : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    if (kind == kSilent) FillTheQueue(ipv6, storage, size);
  }
  ~LoopbackPort() {
    for (ListenerSocket filler : fillers_)
      if (filler != kNoListenerSocket) CloseListenerSocket(filler);
    if (fd_ != kNoListenerSocket) CloseListenerSocket(fd_);
  }
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;

  uint16_t Port() const { return port_; }

 private:
  static constexpr int kMostFillers = 8;

#if defined(_WIN32)
  // Windows may take a queue of length 0 as a longer one: connections are made, each given a moment,
  // until one goes unanswered; that one is closed and the queue stays full.
  void FillTheQueue(bool ipv6, const sockaddr_storage& storage, ListenerAddressLength size) {
    for (ListenerSocket& filler : fillers_) {
      filler = NewListenerSocket(ipv6 ? AF_INET6 : AF_INET);
      if (filler == kNoListenerSocket) Fail("filling the queue");
      u_long on = 1;
      ioctlsocket(filler, FIONBIO, &on);
      connect(filler, reinterpret_cast<const sockaddr*>(&storage), size);
      WSAPOLLFD watch{filler, POLLWRNORM, 0};
      if (WSAPoll(&watch, 1, 200) == 0) {
        CloseListenerSocket(filler);
        filler = kNoListenerSocket;
        return;
      }
    }
    Fail("filling the queue");
  }
#else
  // One connection left unaccepted fills a queue of length 0.
  void FillTheQueue(bool ipv6, const sockaddr_storage& storage, ListenerAddressLength size) {
    fillers_[0] = NewListenerSocket(ipv6 ? AF_INET6 : AF_INET);
    if (fillers_[0] < 0 || connect(fillers_[0], reinterpret_cast<const sockaddr*>(&storage), size) != 0)
      Fail("filling the queue");
  }
#endif

  [[noreturn]] void Fail(const std::string& what) {
    const int error = ListenerSocketError();
    for (ListenerSocket& filler : fillers_) {
      if (filler != kNoListenerSocket) CloseListenerSocket(filler);
      filler = kNoListenerSocket;
    }
    CloseListenerSocket(fd_);
    fd_ = kNoListenerSocket;
    throw std::runtime_error(what + ": " + ListenerErrorText(error));
  }

  ListenerSocket fd_ = kNoListenerSocket;
  ListenerSocket fillers_[kMostFillers] = {kNoListenerSocket, kNoListenerSocket, kNoListenerSocket,
                                           kNoListenerSocket, kNoListenerSocket, kNoListenerSocket,
                                           kNoListenerSocket, kNoListenerSocket};
  uint16_t port_ = 0;
};

#if !defined(_WIN32)

// The lowest descriptor number not in use; the next socket gets it.
inline int LowestFreeDescriptor() {
  const int fd = dup(0);
  if (fd >= 0) close(fd);
  return fd;
}

// Lowers the soft descriptor limit so that exactly `left` more descriptors can be opened (free numbers
// below the limit, holes included); restores it when it goes. The limit is process-wide: nothing else
// may open descriptors meanwhile.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(int left) {
    // The undefined-behaviour sanitizer checks the object of a virtual call through a pipe the first time
    // it meets its type, and misreports the call when no descriptor is left for that pipe. One message
    // and one clock reading now, while descriptors remain, put the output sink's and the clock's types in
    // its cache.
    console::Print("%s", "");
    platform::Now();
    if (getrlimit(RLIMIT_NOFILE, &saved_) != 0) throw std::runtime_error("getrlimit");
    std::set<int> listed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
      listed.insert(std::stoi(entry.path().filename().string()));
    std::set<int> open;  // without the listing's own descriptor, closed by now
    for (int fd : listed)
      if (fcntl(fd, F_GETFD) != -1) open.insert(fd);
    int limit = 0;
    for (int free = 0; free < left || open.count(limit) != 0; ++limit)
      if (open.count(limit) == 0) ++free;
    rlimit tight = saved_;
    tight.rlim_cur = static_cast<rlim_t>(limit);
    if (setrlimit(RLIMIT_NOFILE, &tight) != 0) throw std::runtime_error("setrlimit");
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};
#endif  // descriptors and their limit are POSIX's: Windows has no limit to lower

}  // namespace vantor::test
