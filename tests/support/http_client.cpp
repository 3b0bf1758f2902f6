// HTTP requests over a socket made inside a namespace: connect, send, read to the end.
#include "support/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>

#include "support/netns.h"

namespace vantor::test {
namespace {

int ConnectTo(const std::string& address, uint16_t port, int receiveBuffer) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1 ||
      connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string HttpAnswer::Header(const std::string& name) const {
  std::string lower;
  for (const char c : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string wanted = "\r\n";
  for (const char c : name) wanted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  wanted += ": ";
  const size_t at = lower.find(wanted);
  if (at == std::string::npos) return "";
  const size_t from = at + wanted.size();
  return head.substr(from, head.find("\r\n", from) - from);
}

HttpAnswer HttpRequest(const std::string& ns, const std::string& address, uint16_t port, const std::string& request,
                       int limitMs) {
  std::string got;
  RunInNamespace(ns, [&] {
    const int fd = ConnectTo(address, port, 0);
    if (fd < 0) return -1;
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      pollfd watch{fd, POLLIN, 0};
      if (left <= 0 || poll(&watch, 1, static_cast<int>(left)) <= 0) break;
      char buffer[8192];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return 0;
  });
  HttpAnswer answer;
  const size_t headEnd = got.find("\r\n\r\n");
  if (got.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) return answer;
  answer.status = std::stoi(got.substr(9, 3));
  answer.head = got.substr(0, headEnd);
  answer.body = got.substr(headEnd + 4);
  return answer;
}

HttpAnswer HttpGet(const std::string& ns, const std::string& address, uint16_t port, const std::string& path,
                   const std::vector<std::string>& headers, int limitMs) {
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + address + "\r\nConnection: close\r\n";
  for (const std::string& header : headers) request += header + "\r\n";
  return HttpRequest(ns, address, port, request + "\r\n", limitMs);
}

HeldConnections::HeldConnections(const std::string& ns, const std::string& address, uint16_t port, int count,
                                 const std::string& sent, int receiveBuffer) {
  RunInNamespace(ns, [&] {
    for (int i = 0; i < count; ++i) {
      const int fd = ConnectTo(address, port, receiveBuffer);
      if (fd < 0) continue;
      send(fd, sent.data(), sent.size(), MSG_NOSIGNAL);
      fds_.push_back(fd);
    }
    return 0;
  });
}

HeldConnections::~HeldConnections() {
  for (const int fd : fds_) close(fd);
}

}  // namespace vantor::test
