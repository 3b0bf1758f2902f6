// Packet socket opened inside a namespace and bound to one interface there.
#include "support/frame_injector.h"

#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/netns.h"

namespace vantor::test {

FrameInjector::FrameInjector(const std::string& ns, const std::string& interfaceName) {
  fd_ = RunInNamespace(ns, [&interfaceName]() -> int {
    const unsigned index = if_nametoindex(interfaceName.c_str());
    if (index == 0) return -1;
    // Protocol 0: this socket only sends, so it queues nothing it would have to drain.
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    where.sll_ifindex = static_cast<int>(index);
    if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  });
}

FrameInjector::~FrameInjector() {
  if (fd_ >= 0) close(fd_);
}

bool FrameInjector::Send(const std::vector<uint8_t>& frame) {
  if (fd_ < 0) return false;
  const ssize_t sent = send(fd_, frame.data(), frame.size(), 0);
  return sent == static_cast<ssize_t>(frame.size());
}

}  // namespace vantor::test
