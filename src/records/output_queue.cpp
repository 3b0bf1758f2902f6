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
  lock.unlock();
  recordReady_.notify_one();
}

bool OutputQueue::WaitUntilPresented(const std::stop_token& stop) {
  if (OnOutputThread()) return true;
  std::unique_lock<std::mutex> lock(lock_);
  // Records pushed after the call do not hold the caller back, so a steady stream cannot.
  const uint64_t awaited = pushed_;
  return allPresented_.wait(lock, stop, [this, awaited] { return presented_ >= awaited; });
}

uint64_t OutputQueue::FullWaits() const {
  std::lock_guard<std::mutex> lock(lock_);
  return fullWaits_;
}

void OutputQueue::Run(const std::stop_token& stop) {
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    // A stop is obeyed only once the queue is empty: every record published is presented.
    recordReady_.wait(lock, stop, [this] { return queued_ > 0; });
    if (queued_ == 0) return;
    // Publishers never write into a queued slot, so this one is read without the lock.
    Record& record = slots_[first_];
    lock.unlock();
    present_(record);
    lock.lock();
    first_ = (first_ + 1) % capacity_;
    --queued_;
    ++presented_;
    roomFreed_.notify_one();
    allPresented_.notify_all();
  }
}

}  // namespace vantor
