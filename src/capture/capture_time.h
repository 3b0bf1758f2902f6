// Which capture times the analysis can run on.
#pragma once

#include <sys/time.h>

namespace vantor {

// Latest capture time the analysis takes: the end of year 9999. A file can carry any 64-bit time
// (pcapng does), but microsecond arithmetic on such times would overflow.
inline constexpr time_t kLastCaptureSecond = 253'402'300'799;

// Whether a frame's capture time is one the analysis can run on: from the epoch to kLastCaptureSecond,
// with a microsecond part below one second. Frames with any other time are skipped.
inline bool IsCaptureTime(const timeval& time) {
  return time.tv_sec >= 0 && time.tv_sec <= kLastCaptureSecond && time.tv_usec >= 0 && time.tv_usec < 1'000'000;
}

}  // namespace vantor
