// The data folders of a POSIX system: /var/lib for the machine, the XDG data folder for the user.
#include "platform/data_folder.h"

#include <unistd.h>

#include <cstdlib>

namespace vantor::platform {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::string MachineDataFolder() { return "/var/lib/vantoropponent/"; }

std::string UserDataFolder() {
  const std::string xdg = Variable("XDG_DATA_HOME");
  if (xdg.starts_with('/')) return AsFolder(xdg) + "vantoropponent/";
  const std::string home = Variable("HOME");
  if (home.empty()) return {};
  return AsFolder(home) + ".local/share/vantoropponent/";
}

bool IsReadable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

}  // namespace vantor::platform
