// The traffic tool's packet socket, opened inside a namespace and bound to one interface there.
#include "support/frame_injector.h"

#include <sys/socket.h>
#include <unistd.h>

#include "support/netns.h"
#include "traffic/traffic_output.h"

namespace vantor::test {

FrameInjector::FrameInjector(const std::string& ns, const std::string& interfaceName) {
  fd_ = RunInNamespace(ns, [&interfaceName] { return traffic::OpenPacketSocket(interfaceName); });
}

FrameInjector::~FrameInjector() {
  if (fd_ >= 0) close(fd_);
}

bool FrameInjector::Send(const std::vector<uint8_t>& frame) {
  if (fd_ < 0) return false;
  const ssize_t sent = send(fd_, frame.data(), frame.size(), 0);
  return sent == static_cast<ssize_t>(frame.size());
}

bool FrameInjector::SendRoad(const traffic::Road& road, double timeScale) {
  std::string error;
  return fd_ >= 0 && traffic::SendRoad(road, fd_, timeScale, &error);
}

}  // namespace vantor::test
