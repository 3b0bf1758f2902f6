// What the capture finds about itself, as records: packets it lost before the monitor saw them.
#pragma once

#include <sys/time.h>

#include <cstdint>

namespace vantor {

// The kernel's capture buffer or the adapter dropped packets since the capture last looked: the loss
// figures of that period include them.
struct CaptureDrops {
  timeval when{};
  uint32_t dropped = 0;  // packets, since the look before
  long seconds = 1;      // whole seconds since the look before, at least 1
};

}  // namespace vantor
