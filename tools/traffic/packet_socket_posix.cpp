// Frames through a Linux packet socket, paced in real time.
#include "traffic/traffic_output.h"

#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace vantor::traffic {

int OpenPacketSocket(const std::string& interfaceName) {
  const unsigned index = if_nametoindex(interfaceName.c_str());
  if (index == 0) return -1;
  // Protocol 0: the socket only sends, so nothing queues up on it.
  const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_ll where{};
  where.sll_family = AF_PACKET;
  where.sll_ifindex = static_cast<int>(index);
  if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

bool SendRoad(const Road& road, int socketFd, double timeScale, std::string* error) {
  // Every frame whose time has come goes out in one system call with the others due (up to a batch):
  // a call per frame would cap the rate well below what a game server and a busy adapter reach.
  // Pacing is on the monotonic clock, so the traffic keeps its spacing whatever the wall clock does.
  constexpr size_t kBatch = 64;
  std::vector<std::vector<uint8_t>> frames(kBatch);
  iovec parts[kBatch];
  mmsghdr messages[kBatch];
  const auto start = std::chrono::steady_clock::now();
  const auto DueAt = [&](const TimedDatagram& datagram) {
    return start + std::chrono::microseconds(static_cast<int64_t>(static_cast<double>(datagram.atUs) * timeScale));
  };
  size_t next = 0;
  while (next < road.size()) {
    if (timeScale > 0) std::this_thread::sleep_until(DueAt(road[next]));
    const auto now = std::chrono::steady_clock::now();
    size_t count = 0;
    while (count < kBatch && next + count < road.size() && (timeScale <= 0 || DueAt(road[next + count]) <= now)) {
      frames[count] = FrameOf(road[next + count], 1);
      parts[count] = {frames[count].data(), frames[count].size()};
      messages[count] = {};
      messages[count].msg_hdr.msg_iov = &parts[count];
      messages[count].msg_hdr.msg_iovlen = 1;
      ++count;
    }
    for (size_t sent = 0; sent < count;) {
      const int result = sendmmsg(socketFd, messages + sent, static_cast<unsigned>(count - sent), 0);
      if (result <= 0) {
        *error = std::string("send: ") + std::strerror(result < 0 ? errno : EIO);
        return false;
      }
      sent += static_cast<size_t>(result);
    }
    next += count;
  }
  return true;
}

}  // namespace vantor::traffic
