// Small helpers for live tests: the "noscan" program path, the terminal's key mode, the match log file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/monitor_process.h"

namespace vantor::test {

// The header line of a new matchlog.csv, as the monitor writes it.
inline constexpr const char* kMatchLogHeader =
    "time,mode,ID,rank,location,ip,goal,concede,antenna bar,latency,Home_or_Away,matches on server,team_name,"
    "statistic";

// Makes folder/noscan/VantorOpponent, a link to the built monitor, and returns its path: started from
// there the monitor does not scan servers, so a relayed match ends as soon as its traffic stops.
std::string NoscanProgram(const std::string& folder);

// True once the monitor's terminal is in key mode (no echo, no line editing), that is, the monitor is
// waiting for a key; false when that has not happened within limitMs. Keys typed before then would be
// echoed and taken as line input.
bool WaitForKeyMode(const MonitorProcess& monitor, int limitMs);

// The lines of a text file without their newlines; none when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);

// The lines of the match log once it holds count of them, or what it holds after limitMs: the log is
// written on an output thread of its own, about when the console shows the match's end.
std::vector<std::string> ReadLogLines(const std::string& path, size_t count, int limitMs = 2000);

// text cut at every separator (no quoting rules: the fields tested here hold none).
std::vector<std::string> SplitFields(const std::string& text, char separator);

}  // namespace vantor::test
