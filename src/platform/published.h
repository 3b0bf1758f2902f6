// The latest copy of a value that one thread makes and other threads read whole.
#pragma once

#include <mutex>

namespace vantor::platform {

// Readers get a copy, never a reference into a value being changed. The lock covers only the copy.
template <class Value>
class Published {
 public:
  void Set(const Value& value) {
    std::lock_guard<std::mutex> lock(lock_);
    value_ = value;
  }
  Value Get() const {
    std::lock_guard<std::mutex> lock(lock_);
    return value_;
  }

 private:
  mutable std::mutex lock_;
  Value value_{};
};

}  // namespace vantor::platform
