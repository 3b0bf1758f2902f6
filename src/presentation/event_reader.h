// Reading an event file written with --json back into records, so a week of evenings becomes one report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

#include "records/record_sink.h"

namespace vantor {

struct EventFileReading {
  int64_t events = 0;      // lines handed on as records
  int64_t passedOver = 0;  // lines that are not events of this schema (a line cut short, another program's)
};

// Our own lines are a few KB at most (a match end with its histogram); a longer line is not one of ours
// and is passed over without ever being held whole, so a file without newlines cannot fill the memory.
inline constexpr size_t kEventLineMax = 1024 * 1024;

// Hands the events a report draws on (announcements, latency samples and probes, failed probes,
// fluctuations, loss reports, match ends) and the capture's drops to sink, in file order; other event
// types are passed by.
// False with the reason in *error when the file cannot be read.
bool ReadEventFile(const std::string& path, RecordSink& sink, EventFileReading* reading, std::string* error);

// The same for event lines from any stream (a file, or bytes in memory).
bool ReadEvents(std::istream& in, RecordSink& sink, EventFileReading* reading, std::string* error);

}  // namespace vantor
