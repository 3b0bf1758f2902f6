// Finding the machine's location data folder.
#include "location/location_data_folder.h"

#include <cstdlib>

#include "platform/data_folder.h"

namespace vantor {
namespace {

// A folder holds data once the fetch step has recorded something there, or a place database is in it.
bool HoldsLocationData(const std::string& folder) {
  return !folder.empty() &&
         (platform::IsReadable(folder + kDataSourcesFile) || platform::IsReadable(folder + kCityIpv4File));
}

}  // namespace

std::string UserLocationDataFolder() { return platform::UserDataFolder(); }

std::string LocationDataFolder(const std::string& toolFolder) {
  const char* chosen = std::getenv(kLocationDataVariable);
  if (chosen != nullptr && chosen[0] != '\0') return platform::AsFolder(chosen);
  for (const std::string& folder : {platform::AsFolder(toolFolder), UserLocationDataFolder()}) {
    if (HoldsLocationData(folder)) return folder;
  }
  return platform::MachineDataFolder();
}

}  // namespace vantor
