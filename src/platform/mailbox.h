// A bounded queue of messages from any thread to one owner, which takes them between its other work.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stop_token>

#include "platform/wake_signal.h"

namespace vantor::platform {

// Each message gets a ticket, counting from 1; a sender that must see the owner's answer waits until
// its ticket is taken. The owner polls Wake() beside its other descriptors. Nothing is allocated once
// the mailbox is made.
template <class Message, size_t Capacity>
class Mailbox {
 public:
  // Queues the message and wakes the owner; waits while the mailbox is full. The message's ticket, or
  // 0 when stop was requested before there was room.
  uint64_t Post(const Message& message, const std::stop_token& stop = {}) {
    uint64_t ticket = 0;
    {
      std::unique_lock<std::mutex> lock(lock_);
      if (!changed_.wait(lock, stop, [this] { return queued_ < Capacity; })) return 0;
      slots_[(first_ + queued_) % Capacity] = message;
      ++queued_;
      ticket = ++posted_;
      // Raised under the lock, so that the signal is never up while raised_ says it was cleared.
      raised_ = true;
      wake_.Raise();
    }
    return ticket;
  }

  // Waits until the owner has taken every message up to the ticket and published what they changed;
  // false when stop was requested first.
  bool WaitUntilTaken(uint64_t ticket, const std::stop_token& stop = {}) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait(lock, stop, [this, ticket] { return taken_ >= ticket; });
  }

  // Owner: hands each waiting message to take(message), oldest first, including those posted meanwhile.
  // The ticket of the last one, or 0 when none waited; MarkTaken(ticket) tells their senders.
  template <class Take>
  uint64_t TakeAll(Take&& take) {
    {
      // An owner that looks often (a tick of a replay) makes no system call while nothing was posted.
      std::lock_guard<std::mutex> lock(lock_);
      if (!raised_) return 0;
      raised_ = false;
    }
    wake_.Clear();
    uint64_t last = 0;
    for (;;) {
      Message message;
      {
        std::lock_guard<std::mutex> lock(lock_);
        if (queued_ == 0) break;
        message = slots_[first_];
        first_ = (first_ + 1) % Capacity;
        --queued_;
        last = posted_ - queued_;
      }
      changed_.notify_all();
      take(message);
    }
    return last;
  }

  // Owner: the messages up to the ticket are taken and their effects can be seen.
  void MarkTaken(uint64_t ticket) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (ticket > taken_) taken_ = ticket;
    }
    changed_.notify_all();
  }

  const WakeSignal& Wake() const { return wake_; }

 private:
  std::mutex lock_;
  std::condition_variable_any changed_;
  std::array<Message, Capacity> slots_{};
  size_t first_ = 0;
  size_t queued_ = 0;
  uint64_t posted_ = 0;
  uint64_t taken_ = 0;
  bool raised_ = false;  // the wake signal was raised by a post since the owner last cleared it
  WakeSignal wake_;
};

}  // namespace vantor::platform
