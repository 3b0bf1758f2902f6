// Texts and times that several threads share: whole replacements and copies, never a wait on another's work.
#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/clock.h"

namespace vantor {

// A fixed-size text. Writers replace it whole (cut to fit), readers take a copy. The lock is held only
// for the copy itself.
template <size_t N>
class SharedText {
 public:
  static constexpr size_t kSize = N;

  SharedText() = default;
  explicit SharedText(const char* initial) { Set(initial); }
  SharedText(const SharedText&) = delete;
  SharedText& operator=(const SharedText&) = delete;

  void Set(const char* text) {
    std::lock_guard<std::mutex> lock(lock_);
    size_t n = text != nullptr ? strnlen(text, N - 1) : 0;
    if (n > 0) std::memcpy(text_, text, n);
    std::memset(text_ + n, 0, N - n);
  }
  void Clear() { Set(""); }

  // Copies the text into out (outSize bytes, cut to fit, always terminated); returns its length.
  size_t CopyTo(char* out, size_t outSize) const {
    if (outSize == 0) return 0;
    std::lock_guard<std::mutex> lock(lock_);
    size_t n = strnlen(text_, N);
    if (n > outSize - 1) n = outSize - 1;
    std::memcpy(out, text_, n);
    out[n] = '\0';
    return n;
  }
  size_t Length() const {
    std::lock_guard<std::mutex> lock(lock_);
    return strnlen(text_, N);
  }
  bool Empty() const { return Length() == 0; }
  bool Equals(const char* text) const {
    std::lock_guard<std::mutex> lock(lock_);
    return std::strncmp(text_, text, N) == 0;
  }

 private:
  mutable std::mutex lock_;
  char text_[N] = {};
};

// A timeval read and written whole, without a lock.
class SharedTime {
 public:
  timeval Get() const { return platform::FromMicros(micros_.load(std::memory_order_relaxed)); }
  void Set(timeval tv) { micros_.store(platform::ToMicros(tv), std::memory_order_relaxed); }
  void Set(long seconds, long micros) {
    micros_.store(static_cast<int64_t>(seconds) * 1000000 + micros, std::memory_order_relaxed);
  }

 private:
  std::atomic<int64_t> micros_{0};
};

}  // namespace vantor
