// A clock that tests set by hand; sleeps move it forward instead of waiting.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace vantor::test {

class FakeClock : public platform::TimeSource {
 public:
  explicit FakeClock(int64_t seconds = 1'700'000'000, int64_t micros = 0) {
    Set(seconds, micros);
    platform::SetTimeSource(this);
  }
  ~FakeClock() override { platform::SetTimeSource(nullptr); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  timeval Now() override { return platform::FromMicros(now_.load()); }
  void SleepMs(int ms) override {
    if (ms > 0) {
      now_ += static_cast<int64_t>(ms) * 1000;
      slept_ += ms;
    }
  }
  void Set(int64_t seconds, int64_t micros = 0) { now_ = seconds * 1'000'000 + micros; }
  void AdvanceMs(int64_t ms) { now_ += ms * 1000; }
  int64_t SleptMs() const { return slept_.load(); }

 private:
  std::atomic<int64_t> now_{0};
  std::atomic<int64_t> slept_{0};
};

}  // namespace vantor::test
