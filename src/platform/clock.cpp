// Wall clock by default; a test or a replay may install its own time source.
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vantor::platform {
namespace {

class WallClock final : public TimeSource {
 public:
  timeval Now() override {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return tv;
  }
  void SleepMs(int ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  void SleepUnlessStopped(int ms, const std::stop_token& stop) override {
    if (ms <= 0) return;
    if (!stop.stop_possible()) return SleepMs(ms);
    // The wait's own mutex: nothing else waits on it, the stop request alone wakes it early.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
  }
};

WallClock wallClock;
std::atomic<TimeSource*> timeSource{&wallClock};

}  // namespace

timeval Now() { return timeSource.load(std::memory_order_acquire)->Now(); }

void SleepMs(int ms) { timeSource.load(std::memory_order_acquire)->SleepMs(ms); }

bool SleepUnlessStopped(int ms, const std::stop_token& stop) {
  if (stop.stop_requested()) return false;
  timeSource.load(std::memory_order_acquire)->SleepUnlessStopped(ms, stop);
  return !stop.stop_requested();
}

void SetTimeSource(TimeSource* source) {
  timeSource.store(source != nullptr ? source : &wallClock, std::memory_order_release);
}

int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t MonotonicMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace vantor::platform
