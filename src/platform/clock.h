// The program's one source of the current time and of sleeps, so tests and replays can drive time.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <stop_token>

namespace vantor::platform {

// What the program asks of a clock. The wall clock is used unless another source is installed.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual timeval Now() = 0;
  virtual void SleepMs(int ms) = 0;
  // A sleep that a thread asked to stop leaves early. A source of its own (a test's) may ignore the
  // request: its sleeps take no real time.
  virtual void SleepUnlessStopped(int ms, const std::stop_token& stop) {
    (void)stop;
    SleepMs(ms);
  }
};

// Current time of day (gettimeofday through the installed source).
timeval Now();

// Sleeps for ms milliseconds (negative or zero returns at once).
void SleepMs(int ms);

// Sleeps for ms milliseconds, or until stop is requested; false when it was, so the caller ends.
bool SleepUnlessStopped(int ms, const std::stop_token& stop);

// Installs a time source for the whole process; nullptr brings back the wall clock.
// The source must outlive every thread that may still read the time.
void SetTimeSource(TimeSource* source);

// Monotonic milliseconds, for measuring durations that must not follow wall clock steps.
int64_t MonotonicMs();

// Monotonic microseconds, where a duration must be told to the microsecond.
int64_t MonotonicMicros();

// timeval <-> microseconds since the epoch.
inline int64_t ToMicros(const timeval& tv) {
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}
inline timeval FromMicros(int64_t us) {
  timeval tv{};
  // The fields' own types: Windows keeps both in a 32-bit long.
  tv.tv_sec = static_cast<decltype(tv.tv_sec)>(us / 1000000);
  tv.tv_usec = static_cast<decltype(tv.tv_usec)>(us % 1000000);
  if (tv.tv_usec < 0) {
    tv.tv_usec += 1000000;
    tv.tv_sec -= 1;
  }
  return tv;
}

}  // namespace vantor::platform
