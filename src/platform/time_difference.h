// How far apart two times of day are, for the meters' windows and the probes' round trips.
#pragma once

#include <sys/time.h>

#include <cstdint>

namespace vantor {

// (a - b) in microseconds as a signed 32-bit number; a is the later time.
inline int MicrosBetween(const timeval* a, const timeval* b) {
  const int64_t micros = (static_cast<int64_t>(a->tv_sec) - b->tv_sec) * 1000000 + (a->tv_usec - b->tv_usec);
  return static_cast<int>(static_cast<uint32_t>(micros));
}

}  // namespace vantor
