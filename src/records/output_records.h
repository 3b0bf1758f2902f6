// What the output finds about itself, as records: reports it left out because it fell behind.
#pragma once

#include <sys/time.h>

#include <cstdint>

namespace vantor {

// A presenter fell behind the capture (a terminal stopped, a pipe nobody reads, a slow disk): so many of
// the records meant for the presenters were left out since the record before, so that the capture never
// waits for them.
struct OutputFellBehind {
  timeval when{};
  uint64_t leftOut = 0;  // records, since the look before
  long seconds = 1;      // whole seconds since the look before, at least 1
};

}  // namespace vantor
