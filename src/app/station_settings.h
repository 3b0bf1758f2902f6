// The stations' part of a run's settings, from the command line: how many are followed at once, their
// names, the keyboard's station, and whether the console labels every station's lines from the start.
#pragma once

#include "app/options.h"
#include "match/match_context.h"

namespace vantor {

// Fills in settings' stations, names and keyboard station from line (checked by ParseCommandLine).
void ApplyStationOptions(const CommandLine& line, TrackerSettings& settings);

// The address a station is given by on the command line: a name of --station, or an address; none
// (Address{}) when it is neither.
Address StationAddressOf(const CommandLine& line, const std::string& nameOrAddress);

}  // namespace vantor
