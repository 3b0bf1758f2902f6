// The bounded queue of records and its output thread.
#include "records/output_queue.h"

namespace vantor {

OutputQueue::OutputQueue(PresentFn present, size_t capacity)
    : present_(present),
      capacity_(capacity > 0 ? capacity : 1),
      slots_(std::make_unique<Record[]>(capacity_)),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

OutputQueue::~OutputQueue() {
  thread_.request_stop();
  thread_.join();
}

void OutputQueue::Push(const Record& record) {
  std::unique_lock<std::mutex> lock(lock_);
  if (queued_ == capacity_) {
    ++fullWaits_;
    roomFreed_.wait(lock, [this] { return queued_ < capacity_; });
  }
  slots_[(first_ + queued_) % capacity_] = record;
  ++queued_;
  ++pushed_;
  const bool wake = waiting_ == Waiting::kForRecord || (waiting_ == Waiting::kForRound && queued_ * 2 >= capacity_);
  lock.unlock();
  if (wake) recordReady_.notify_one();
}

bool OutputQueue::WaitUntilPresented(const std::stop_token& stop) {
  if (OnOutputThread()) return true;
  std::unique_lock<std::mutex> lock(lock_);
  // Records pushed after the call do not hold the caller back, so a steady stream cannot.
  const uint64_t awaited = pushed_;
  if (presented_ >= awaited) return true;
  ++presentedWaiters_;
  // The output thread's round ends now: someone waits for it.
  if (waiting_ == Waiting::kForRound) recordReady_.notify_one();
  const bool presented = allPresented_.wait(lock, stop, [this, awaited] { return presented_ >= awaited; });
  --presentedWaiters_;
  return presented;
}

uint64_t OutputQueue::FullWaits() const {
  std::lock_guard<std::mutex> lock(lock_);
  return fullWaits_;
}

void OutputQueue::Run(const std::stop_token& stop) {
  std::unique_lock<std::mutex> lock(lock_);
  const auto anyQueued = [this] { return queued_ > 0; };
  bool roundHadRecords = false;
  for (;;) {
    if (queued_ == 0 && roundHadRecords && !stop.stop_requested()) {
      waiting_ = Waiting::kForRound;
      recordReady_.wait_for(lock, stop, kOutputRound, [this] { return presentedWaiters_ > 0 || queued_ * 2 >= capacity_; });
    }
    roundHadRecords = queued_ > 0;
    if (queued_ == 0) {
      waiting_ = Waiting::kForRecord;
      // A stop is obeyed only once the queue is empty: every record published is presented.
      recordReady_.wait(lock, stop, anyQueued);
    }
    waiting_ = Waiting::kNot;
    if (queued_ == 0) return;
    roundHadRecords = true;
    while (queued_ > 0) {
      // Publishers never write into a queued slot, so this one is read without the lock.
      Record& record = slots_[first_];
      lock.unlock();
      present_(record);
      lock.lock();
      first_ = (first_ + 1) % capacity_;
      --queued_;
      ++presented_;
      roomFreed_.notify_one();
      if (presentedWaiters_ > 0) allPresented_.notify_all();
    }
  }
}

}  // namespace vantor
