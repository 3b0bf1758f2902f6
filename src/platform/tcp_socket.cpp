// What TCP sockets do alike on every system: socket addresses from endpoints, numeric IPv4 texts.
#include "platform/tcp_socket.h"

#include <cstring>

#include "platform/socket_system.h"

namespace vantor::platform {
namespace sockets {

AddressLength FillAddress(const TcpEndpoint& endpoint, sockaddr_storage* storage) {
  std::memset(storage, 0, sizeof *storage);
  if (endpoint.ipv6) {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(endpoint.port);
    std::memcpy(&v6.sin6_addr, endpoint.address, sizeof v6.sin6_addr);
    std::memcpy(storage, &v6, sizeof v6);
    return sizeof v6;
  }
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(endpoint.port);
  std::memcpy(&v4.sin_addr, endpoint.address, sizeof v4.sin_addr);
  std::memcpy(storage, &v4, sizeof v4);
  return sizeof v4;
}

}  // namespace sockets

int ResolveNumericIPv4(const char* text, unsigned char* address) {
  if (const int startError = sockets::StartService(); startError != 0) return startError;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  const int error = getaddrinfo(text, nullptr, &hints, &found);
  if (error != 0) return error;
  sockaddr_in first{};
  std::memcpy(&first, found->ai_addr, sizeof first);
  std::memcpy(address, &first.sin_addr, sizeof first.sin_addr);
  freeaddrinfo(found);
  return 0;
}

}  // namespace vantor::platform
