// The bounded queue of records and its output thread.
#include "records/output_queue.h"

#include <utility>

namespace vantor {

namespace {

// The records that come with the match's datagrams, many a second: they can wait for the next round.
bool PartOfTheStream(const Record& record) {
  return std::holds_alternative<PeerLatencySample>(record) || std::holds_alternative<LossReport>(record) ||
         std::holds_alternative<ProbeSample>(record);
}

}  // namespace

OutputQueue::OutputQueue(PresentFn present, OutputPace pace, size_t capacity)
    : present_(std::move(present)),
      pace_(pace),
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
  const bool halfFull = queued_ * 2 >= capacity_;
  bool wake = false;
  if (pace_ == OutputPace::kLive)
    wake = waiting_ == Waiting::kForRecord || (waiting_ == Waiting::kForRound && halfFull);
  else
    wake = waiting_ == Waiting::kForRecord && (halfFull || !PartOfTheStream(record));
  if (wake) wakeRequested_ = true;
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
  wakeRequested_ = true;
  if (waiting_ != Waiting::kNot) recordReady_.notify_one();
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
  bool roundHadRecords = false;
  for (;;) {
    if (pace_ == OutputPace::kLive) {
      if (queued_ == 0 && roundHadRecords && !stop.stop_requested()) {
        waiting_ = Waiting::kForRound;
        recordReady_.wait_for(lock, stop, kOutputRound,
                              [this] { return presentedWaiters_ > 0 || queued_ * 2 >= capacity_; });
      }
      roundHadRecords = queued_ > 0;
      if (queued_ == 0) {
        waiting_ = Waiting::kForRecord;
        recordReady_.wait(lock, stop, [this] { return queued_ > 0; });
      }
    } else if (!wakeRequested_) {
      // Stream records may be queued already: they wait until a publisher or a waiter asks.
      waiting_ = Waiting::kForRecord;
      recordReady_.wait(lock, stop, [this] { return wakeRequested_ || queued_ * 2 >= capacity_; });
    }
    wakeRequested_ = false;
    waiting_ = Waiting::kNot;
    // A stop is obeyed only once the queue is empty: every record published is presented.
    if (queued_ == 0) {
      if (stop.stop_requested()) return;
      continue;
    }
    while (queued_ > 0) {
      // The records queued now are presented without the lock (publishers never write into a queued
      // slot) and handed back in one step: the lock is taken once a batch, not once a record.
      const size_t batch = queued_;
      const size_t first = first_;
      lock.unlock();
      for (size_t i = 0; i < batch; ++i) present_(slots_[(first + i) % capacity_]);
      lock.lock();
      first_ = (first_ + batch) % capacity_;
      queued_ -= batch;
      presented_ += batch;
      roomFreed_.notify_all();
      if (presentedWaiters_ > 0) allPresented_.notify_all();
    }
  }
}

}  // namespace vantor
