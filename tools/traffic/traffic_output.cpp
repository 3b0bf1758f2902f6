// Capture files through libpcap's dump interface; frames through a packet socket, paced in real time.
#include "traffic/traffic_output.h"

#include <linux/if_packet.h>
#include <net/if.h>
#include <pcap/pcap.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "traffic/udp_frame.h"

namespace vantor::traffic {

std::vector<uint8_t> FrameOf(const TimedDatagram& datagram, int linkType) {
  FrameSpec spec;
  spec.linkType = linkType;
  spec.src = datagram.from.address;
  spec.srcPort = datagram.from.port;
  spec.dst = datagram.to.address;
  spec.dstPort = datagram.to.port;
  spec.payload = datagram.payload;
  return BuildUdpFrame(spec);
}

bool WriteCaptureFile(const Road& road, const std::string& path, int linkType, int64_t startUs, std::string* error) {
  pcap_t* dead = pcap_open_dead(linkType == 12 ? DLT_RAW : DLT_EN10MB, 65536);
  if (dead == nullptr) {
    *error = "cannot make a capture handle";
    return false;
  }
  pcap_dumper_t* file = pcap_dump_open(dead, path.c_str());
  if (file == nullptr) {
    *error = pcap_geterr(dead);
    pcap_close(dead);
    return false;
  }
  for (const TimedDatagram& datagram : road) {
    const std::vector<uint8_t> frame = FrameOf(datagram, linkType);
    pcap_pkthdr header{};
    header.ts = platform::FromMicros(startUs + datagram.atUs);
    header.caplen = static_cast<bpf_u_int32>(frame.size());
    header.len = header.caplen;
    pcap_dump(reinterpret_cast<u_char*>(file), &header, frame.data());
  }
  const bool flushed = pcap_dump_flush(file) == 0;
  pcap_dump_close(file);
  pcap_close(dead);
  if (!flushed) *error = "cannot write " + path;
  return flushed;
}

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
  // Microsecond pacing on the monotonic clock: the traffic keeps its spacing whatever the wall clock does.
  const auto start = std::chrono::steady_clock::now();
  for (const TimedDatagram& datagram : road) {
    if (timeScale > 0) {
      const auto offset =
          std::chrono::microseconds(static_cast<int64_t>(static_cast<double>(datagram.atUs) * timeScale));
      std::this_thread::sleep_until(start + offset);
    }
    const std::vector<uint8_t> frame = FrameOf(datagram, 1);
    if (send(socketFd, frame.data(), frame.size(), 0) != static_cast<ssize_t>(frame.size())) {
      *error = std::string("send: ") + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace vantor::traffic
