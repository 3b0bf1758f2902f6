// The stations' settings from the command line.
#include "app/station_settings.h"

namespace vantor {

Address StationAddressOf(const CommandLine& line, const std::string& nameOrAddress) {
  for (const std::string& named : line.stationNames) {
    const size_t at = named.find('=');
    if (named.substr(0, at) == nameOrAddress) return Address::FromText(named.substr(at + 1).c_str());
  }
  return Address::FromText(nameOrAddress.c_str());
}

void ApplyStationOptions(const CommandLine& line, TrackerSettings& settings) {
  settings.stations = line.stations;
  settings.names.clear();
  for (const std::string& named : line.stationNames) {
    const size_t at = named.find('=');
    settings.names.push_back(StationName{named.substr(0, at), Address::FromText(named.substr(at + 1).c_str())});
  }
  if (!line.keysFor.empty()) settings.keysFor = StationAddressOf(line, line.keysFor);
}

}  // namespace vantor
