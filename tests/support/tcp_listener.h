// A TCP listener on a far-side address, so the monitor's probes and port scans find an open port.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace vantor::test {

// Listens on address:port inside the namespace and accepts and closes every connection on a thread
// of its own, so a long run of once-a-second probes never fills the queue.
class TcpListener {
 public:
  TcpListener(const std::string& ns, const std::string& address, uint16_t port);
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  bool ok() const { return fd_ >= 0; }
  int Accepted() const { return accepted_.load(); }
  // A connection the monitor completed may wait in the queue a moment before this listener's thread
  // takes it: waits at most limitMs until at least count were accepted.
  bool WaitForAccepted(int count, int limitMs = 2000) const;

 private:
  void AcceptLoop();

  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
};

// One TCP connect from inside the namespace to address:port: true when it is accepted.
bool ConnectsFrom(const std::string& ns, const std::string& address, uint16_t port);

}  // namespace vantor::test
