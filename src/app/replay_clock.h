// Time while a capture file is analysed: a clock on capture time and the supervisor's tick schedule.
#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "capture/capture_time.h"
#include "platform/clock.h"

namespace vantor {

// A clock that shows the time of the frame (or tick) being handled; sleeps pass no time and return at
// once, since the capture's own timestamps already say when everything happened.
class CaptureClock final : public platform::TimeSource {
 public:
  timeval Now() override { return platform::FromMicros(nowUs_.load(std::memory_order_relaxed)); }
  void SleepMs(int) override {}
  void Set(timeval now) { nowUs_.store(platform::ToMicros(now), std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> nowUs_{0};
};

// Runs a tick for each second of capture time, in order with the frames: every tick due at or before
// a frame's time runs before that frame. The first tick runs at the first frame's time.
class ReplayTicker {
 public:
  using Tick = std::function<void(timeval now)>;

  ReplayTicker(CaptureClock* clock, Tick tick) : clock_(clock), tick_(std::move(tick)) {}

  // Runs the ticks due up to time, then sets the clock to time. A time before the last one (frames out
  // of order) runs no tick and leaves the tick schedule alone.
  void AdvanceTo(timeval time);

  // Runs the next tick, whatever the frames; for time running on after the last frame.
  void RunNextTick();

  int64_t TicksRun() const { return ticksRun_; }

 private:
  void RunTickAt(int64_t us);

  CaptureClock* clock_;
  Tick tick_;
  bool started_ = false;
  int64_t nextTickUs_ = 0;
  int64_t idleTicks_ = 0;  // ticks since the last frame
  int64_t ticksRun_ = 0;
};

}  // namespace vantor
