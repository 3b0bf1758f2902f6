// The bounded queue of records and its output thread.
#include "records/output_queue.h"

#include <memory>
#include <utility>

namespace vantor {
namespace {

// The records that come with the match's datagrams, many a second: they can wait for the next round, and
// they are the first to go when there is no room.
bool PartOfTheStream(const Record& record) {
  return std::holds_alternative<PeerLatencySample>(record) || std::holds_alternative<LossReport>(record) ||
         std::holds_alternative<ProbeSample>(record) || std::holds_alternative<ProbeFailed>(record) ||
         std::holds_alternative<MatchBell>(record) || std::holds_alternative<LatencyFluctuation>(record) ||
         std::holds_alternative<CaptureDrops>(record);
}

Record* MakeSlots(size_t capacity) { return std::allocator<Record>().allocate(capacity); }

}  // namespace

RecordRoom RoomFor(const Record& record) {
  if (PartOfTheStream(record)) return RecordRoom::kStream;
  if (const auto* ended = std::get_if<MatchEnded>(&record); ended != nullptr && ended->logged) return RecordRoom::kLogLine;
  return RecordRoom::kLine;
}

OutputQueue::OutputQueue(PresentFn present, OutputPace pace, size_t capacity, const RecordPacing* pacing)
    : present_(std::move(present)),
      pace_(pace),
      capacity_(capacity > 0 ? capacity : 1),
      pacing_(pace == OutputPace::kLive ? pacing : nullptr),
      slots_(MakeSlots(capacity_)),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

OutputQueue::~OutputQueue() {
  Finish();
  std::allocator<Record>().deallocate(slots_, capacity_);
}

void OutputQueue::Finish() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

size_t OutputQueue::RoomOf(RecordRoom room) const {
  switch (room) {
    case RecordRoom::kStream: return capacity_ - capacity_ / 4;
    case RecordRoom::kLine: return capacity_ - (capacity_ / 64 > 0 ? capacity_ / 64 : capacity_ > 1 ? 1 : 0);
    case RecordRoom::kLogLine: break;
  }
  return capacity_;
}

bool OutputQueue::Push(const Record& record) {
  std::unique_lock<std::mutex> lock(lock_);
  if (pace_ == OutputPace::kLive) {
    if (queued_ >= RoomOf(RoomFor(record))) {
      leftOut_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
  } else if (queued_ == capacity_) {
    ++fullWaits_;
    roomFreed_.wait(lock, [this] { return queued_ < capacity_; });
  }
  std::construct_at(&Slot(first_ + queued_), record);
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
  return true;
}

bool OutputQueue::WaitUntilPresented(const std::stop_token& stop) { return AwaitPresented(stop, nullptr); }

bool OutputQueue::WaitUntilPresentedUntil(Clock::time_point deadline) { return AwaitPresented({}, &deadline); }

bool OutputQueue::AwaitPresented(const std::stop_token& stop, const Clock::time_point* deadline) {
  if (OnOutputThread()) return true;
  std::unique_lock<std::mutex> lock(lock_);
  // Records pushed after the call do not hold the caller back, so a steady stream cannot.
  const uint64_t awaited = pushed_;
  if (presented_ >= awaited) return true;
  ++presentedWaiters_;
  // The output thread's round ends now: someone waits for it.
  wakeRequested_ = true;
  if (waiting_ != Waiting::kNot) recordReady_.notify_one();
  const auto done = [this, awaited] { return presented_ >= awaited; };
  const bool presented =
      deadline != nullptr ? allPresented_.wait_until(lock, stop, *deadline, done) : allPresented_.wait(lock, stop, done);
  --presentedWaiters_;
  return presented;
}

bool OutputQueue::CaughtUp() const {
  std::lock_guard<std::mutex> lock(lock_);
  return presented_ == pushed_;
}

uint64_t OutputQueue::FullWaits() const {
  std::lock_guard<std::mutex> lock(lock_);
  return fullWaits_;
}

bool OutputQueue::OutdatedAfter(size_t ring) const {
  const size_t end = first_ + queued_;
  const size_t at = ring >= first_ ? ring : ring + capacity_;
  for (size_t later = at + 1; later < end; ++later)
    if (pacing_->Outdates(Slot(later), Slot(at))) return true;
  return false;
}

bool OutputQueue::AwaitTurn(size_t ring, const std::stop_token& stop) {
  const Record& record = Slot(ring);
  const bool outdatable = pacing_->MayBeOutdated(record);
  const int pauseMs = pacing_->PauseBeforeMs(record);
  if (!outdatable && pauseMs <= 0) return true;
  std::unique_lock<std::mutex> lock(lock_);
  if (outdatable && OutdatedAfter(ring)) return false;
  if (pauseMs <= 0 || stop.stop_requested()) return true;
  // A new record ends the wait early: it may outdate this one.
  const Waiting before = waiting_;
  waiting_ = Waiting::kForRecord;
  const bool outdated = recordReady_.wait_until(lock, stop, Clock::now() + std::chrono::milliseconds(pauseMs),
                                                [&] { return outdatable && OutdatedAfter(ring); });
  waiting_ = before;
  return !outdated;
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
      for (size_t i = 0; i < batch; ++i) {
        Record& record = Slot(first + i);
        if (pacing_ == nullptr || AwaitTurn((first + i) % capacity_, stop)) present_(record);
        std::destroy_at(&record);
      }
      lock.lock();
      first_ = (first_ + batch) % capacity_;
      queued_ -= batch;
      presented_ += batch;
      // Pushes go from the first slot again: the slots' memory is touched only as far as the queue
      // has ever been full.
      if (queued_ == 0) first_ = 0;
      roomFreed_.notify_all();
      if (presentedWaiters_ > 0) allPresented_.notify_all();
    }
  }
}

}  // namespace vantor
