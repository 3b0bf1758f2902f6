// Finding the machine's location data folder.
#include "location/location_data_folder.h"

#include <unistd.h>

#include <cstdlib>

namespace vantor {
namespace {

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A folder holds data once the fetch step has recorded something there, or a place database is in it.
bool HoldsLocationData(const std::string& folder) {
  return !folder.empty() &&
         (access((folder + kDataSourcesFile).c_str(), R_OK) == 0 || access((folder + kCityIpv4File).c_str(), R_OK) == 0);
}

}  // namespace

std::string UserLocationDataFolder() {
  // The XDG rules ignore a relative XDG_DATA_HOME.
  const std::string xdg = Variable("XDG_DATA_HOME");
  if (xdg.starts_with('/')) return WithSlash(xdg) + "vantoropponent/";
  const std::string home = Variable("HOME");
  if (home.empty()) return {};
  return WithSlash(home) + ".local/share/vantoropponent/";
}

std::string LocationDataFolder(const std::string& toolFolder) {
  const std::string chosen = Variable(kLocationDataVariable);
  if (!chosen.empty()) return WithSlash(chosen);
  for (const std::string& folder : {WithSlash(toolFolder), UserLocationDataFolder()}) {
    if (HoldsLocationData(folder)) return folder;
  }
  return kMachineLocationDataFolder;
}

}  // namespace vantor
