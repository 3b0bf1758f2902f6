// Listener sockets made inside a test namespace; connections accepted and closed at once.
#include "support/tcp_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/netns.h"

namespace vantor::test {
namespace {

bool Fill(const std::string& address, uint16_t port, sockaddr_in* out) {
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  out->sin_port = htons(port);
  return ::inet_pton(AF_INET, address.c_str(), &out->sin_addr) == 1;
}

}  // namespace

TcpListener::TcpListener(const std::string& ns, const std::string& address, uint16_t port) {
  sockaddr_in where{};
  if (!Fill(address, port, &where) || pipe2(wake_, O_CLOEXEC) != 0) return;
  fd_ = RunInNamespace(ns, [&where] {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || listen(fd, 64) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  });
  if (fd_ >= 0) acceptor_ = std::thread([this] { AcceptLoop(); });
}

TcpListener::~TcpListener() {
  if (wake_[1] >= 0) {
    const char stop = 1;
    (void)!write(wake_[1], &stop, 1);
  }
  if (acceptor_.joinable()) acceptor_.join();
  for (int fd : {fd_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

void TcpListener::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) {
      accepted_.fetch_add(1);
      close(connection);
    }
  }
}

bool ConnectsFrom(const std::string& ns, const std::string& address, uint16_t port) {
  sockaddr_in where{};
  if (!Fill(address, port, &where)) return false;
  return RunInNamespace(ns, [&where] {
           const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
           if (fd < 0) return 0;
           timeval limit{2, 0};
           setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
           const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
           close(fd);
           return connected ? 1 : 0;
         }) == 1;
}

bool TcpListener::WaitForAccepted(int count, int limitMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (accepted_.load() < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vantor::test
