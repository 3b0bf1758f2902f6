// The tick schedule of a replay: one supervisor tick per second of capture time, frames in between.
#include "app/replay_clock.h"

namespace vantor {
namespace {

constexpr int64_t kTickUs = 1'000'000;
// After this many ticks without a frame every clock the supervisor compares has run past its longest
// limit (30 s), so further ticks of a gap all do the same; a long gap skips to its last second.
constexpr int64_t kTicksBeforeGapSkip = 64;

}  // namespace

void ReplayTicker::RunTickAt(int64_t us) {
  const timeval now = platform::FromMicros(us);
  clock_->Set(now);
  tick_(now);
  ++ticksRun_;
  ++idleTicks_;
  nextTickUs_ = us + kTickUs;
}

void ReplayTicker::AdvanceTo(timeval time) {
  const int64_t us = platform::ToMicros(time);
  if (!started_) {
    started_ = true;
    nextTickUs_ = us;
  }
  while (nextTickUs_ <= us) {
    if (idleTicks_ >= kTicksBeforeGapSkip && us - nextTickUs_ >= kTickUs)
      nextTickUs_ += (us - nextTickUs_) / kTickUs * kTickUs;
    RunTickAt(nextTickUs_);
  }
  idleTicks_ = 0;
  clock_->Set(time);
}

void ReplayTicker::RunNextTick() {
  if (!started_) return;
  RunTickAt(nextTickUs_);
}

}  // namespace vantor
