// The TCP connect latency probe.
#include "probe/tcp_probe.h"

#include <cstdint>

namespace vantor {

int PortDelayAsync(const char*, int) { return 1000; }

int timeval_subtract(const timeval* a, const timeval* b) {
  const int64_t micros = (static_cast<int64_t>(a->tv_sec) - b->tv_sec) * 1000000 + (a->tv_usec - b->tv_usec);
  return static_cast<int>(static_cast<uint32_t>(micros));
}

}  // namespace vantor
