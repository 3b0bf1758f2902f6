// What listening sockets and their connections do alike on every system: moving a connection, the ends' texts.
#include "platform/tcp_listener.h"

#include <cstring>

#include "platform/socket_system.h"

namespace vantor::platform {
namespace {

bool EndText(const sockaddr_storage& storage, std::string* address, int* port) {
  char text[64] = {};
  if (storage.ss_family == AF_INET6) {
    sockaddr_in6 v6{};
    std::memcpy(&v6, &storage, sizeof v6);
    if (inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text) == nullptr) return false;
    *port = ntohs(v6.sin6_port);
  } else if (storage.ss_family == AF_INET) {
    sockaddr_in v4{};
    std::memcpy(&v4, &storage, sizeof v4);
    if (inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) == nullptr) return false;
    *port = ntohs(v4.sin_port);
  } else {
    return false;
  }
  *address = text;
  return true;
}

}  // namespace

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

void TcpConnection::ShutDown() {
#if defined(_WIN32)
  shutdown(sockets::Native(handle_), SD_BOTH);
#else
  shutdown(sockets::Native(handle_), SHUT_RDWR);
#endif
}

void TcpConnection::LimitSendBuffer(int bytes) {
  setsockopt(sockets::Native(handle_), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

bool TcpConnection::Peer(std::string* address, int* port) const {
  sockaddr_storage storage{};
  sockets::AddressLength length = sizeof storage;
  if (getpeername(sockets::Native(handle_), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return false;
  return EndText(storage, address, port);
}

bool TcpConnection::Local(std::string* address, int* port) const {
  sockaddr_storage storage{};
  sockets::AddressLength length = sizeof storage;
  if (getsockname(sockets::Native(handle_), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return false;
  return EndText(storage, address, port);
}

uint16_t TcpListener::Port() const {
  sockaddr_storage storage{};
  sockets::AddressLength length = sizeof storage;
  if (getsockname(sockets::Native(handle_), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
  std::string address;
  int port = 0;
  return EndText(storage, &address, &port) ? static_cast<uint16_t>(port) : 0;
}

}  // namespace vantor::platform
