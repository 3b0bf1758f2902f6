// --report: the match report of event files written with --json, and nothing else.
#pragma once

#include <string>
#include <vector>

namespace vantor {

// Reads every event file in the order given and writes the page of all their matches to page; returns
// the exit status (0 written, kExitUsage when a file cannot be read or the page cannot be written).
// hideAddresses: the page names no opponent's or server's address (--hide-addresses); onlyStation: only the
// matches of that station, by its name or its address (--only-station), every one when empty.
int WriteReportFromEvents(const std::string& page, const std::vector<std::string>& eventFiles, bool hideAddresses = false,
                          const std::string& onlyStation = "");

}  // namespace vantor
