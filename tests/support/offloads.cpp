// Offloads off through the ethtool ioctl, from a thread inside the interface's namespace.
#include "support/offloads.h"

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "support/netns.h"

namespace vantor::test {
namespace {

// One ethtool value setting; an offload the driver does not have at all counts as off.
bool SetValue(int fd, const std::string& interfaceName, uint32_t command, uint32_t value) {
  ethtool_value setting{};
  setting.cmd = command;
  setting.data = value;
  ifreq request{};
  std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", interfaceName.c_str());
  request.ifr_data = reinterpret_cast<char*>(&setting);
  return ioctl(fd, SIOCETHTOOL, &request) == 0 || errno == EOPNOTSUPP;
}

}  // namespace

bool SwitchOffloadsOff(const std::string& ns, const std::string& interfaceName) {
  return RunInNamespace(ns, [&interfaceName] {
           const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
           if (fd < 0) return 0;
           bool off = true;
           for (const uint32_t command : {ETHTOOL_STSO, ETHTOOL_SGSO, ETHTOOL_SGRO}) {
             off = SetValue(fd, interfaceName, command, 0) && off;
           }
           off = SetValue(fd, interfaceName, ETHTOOL_SFLAGS, 0) && off;  // large receive offload
           close(fd);
           return off ? 1 : 0;
         }) == 1;
}

}  // namespace vantor::test
