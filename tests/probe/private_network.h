// A network namespace of the test's own, only its loopback up, that test code can run inside.
#pragma once

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace vantor::test {

// The namespace lives as long as this object (or a socket made inside it). Ports of its loopback are
// used by nothing else on the machine, so a scan of 30000..32999 there finds exactly the test's own
// listeners.
class PrivateNetwork {
 public:
  PrivateNetwork() {
    if (geteuid() != 0) {
      problem_ = "creating a network namespace needs root";
      return;
    }
    std::thread([this] { Create(); }).join();
  }
  ~PrivateNetwork() {
    if (fd_ >= 0) close(fd_);
  }
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;

  bool Ready() const { return fd_ >= 0; }
  const std::string& Problem() const { return problem_; }

  // Runs work on a thread of its own inside the namespace and waits for it. Sockets made there stay in
  // the namespace whichever thread uses them later.
  template <class Work>
  void Run(Work&& work) {
    std::thread([&] {
      if (setns(fd_, CLONE_NEWNET) != 0) {
        std::perror("setns");
        std::abort();
      }
      work();
    }).join();
  }

 private:
  // Runs on a thread that is given up afterwards: only that thread moves into the new namespace.
  void Create() {
    if (unshare(CLONE_NEWNET) != 0) return Note("unshare(CLONE_NEWNET)");
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return Note("socket");
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "lo");
    const bool up = ioctl(s, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &request) == 0);
    close(s);
    if (!up) return Note("bringing lo up");
    // Local ports of outgoing connections stay clear of the scanned range: a connection from port p to
    // port p of the same host meets itself and would look like a listener.
    const char* rangeFile = "/proc/sys/net/ipv4/ip_local_port_range";
    if (FILE* range = std::fopen(rangeFile, "w")) {
      std::fputs("40000 60999", range);
      std::fclose(range);
    }
    int low = 0;
    int high = 0;
    if (FILE* range = std::fopen(rangeFile, "r")) {
      if (std::fscanf(range, "%d %d", &low, &high) != 2) low = 0;
      std::fclose(range);
    }
    if (low != 40000 || high != 60999) return Note("setting ip_local_port_range");
    fd_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) Note("open /proc/thread-self/ns/net");
  }
  void Note(const char* what) { problem_ = std::string(what) + ": " + std::strerror(errno); }

  int fd_ = -1;
  std::string problem_;
};

}  // namespace vantor::test
