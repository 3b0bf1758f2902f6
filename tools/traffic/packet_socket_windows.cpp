// Windows has no packet sockets: the tool writes capture files only there.
#include "traffic/traffic_output.h"

#include <cerrno>

namespace vantor::traffic {

int OpenPacketSocket(const std::string&) {
  errno = ENOSYS;
  return -1;
}

bool SendRoad(const Road&, int, double, std::string* error) {
  *error = "sending frames on an interface needs Linux";
  return false;
}

}  // namespace vantor::traffic
