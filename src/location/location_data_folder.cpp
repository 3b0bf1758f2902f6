// Finding the machine's location data folder.
#include "location/location_data_folder.h"

#include <cstdlib>

#include "platform/data_folder.h"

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
         (platform::IsReadable(folder + kDataSourcesFile) || platform::IsReadable(folder + kCityIpv4File));
}

}  // namespace

std::string UserLocationDataFolder() { return platform::UserDataFolder(); }

std::string LocationDataFolder(const std::string& toolFolder) {
  const std::string chosen = Variable(kLocationDataVariable);
  if (!chosen.empty()) return WithSlash(chosen);
  for (const std::string& folder : {WithSlash(toolFolder), UserLocationDataFolder()}) {
    if (HoldsLocationData(folder)) return folder;
  }
  return platform::MachineDataFolder();
}

}  // namespace vantor
