// The records on their way to a presenter: a bounded queue and the one thread that presents them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "records/record.h"

namespace vantor {

// Room for this many records: a minute and more of a busy match's records (latency samples, loss lines)
// while a terminal, a pipe or a disk is slow. Slots are made up front, their memory touched only as far
// as the queue has ever been full.
inline constexpr size_t kOutputQueueRecords = 1024;
inline constexpr auto kOutputRound = std::chrono::milliseconds(5);

// Where the records come from, which decides how the thread is woken and what a full queue does.
//
// Waking the output thread for each record would cost a system call and two switches between threads a
// record: at a replay's thousands of records a second, more than the records' own work.
enum class OutputPace {
  // Live: while records keep coming the thread takes them in rounds (kOutputRound apart, or sooner when
  // the queue fills half way), and only a thread that has found nothing for a round sleeps until the
  // next record wakes it: the first record after a quiet spell is shown at once, and an idle monitor's
  // output thread never wakes. A publisher never waits: the capture must not. A record that finds no
  // room for its kind (RoomFor) is left out and counted, and a presenter's pacing (RecordPacing) applies.
  kLive,
  // A capture file, read as fast as the disk gives it: the stream of latency samples and loss lines wakes
  // the thread only once the queue is half full, every other record (an announcement, a match's end) at
  // once. The wake-ups are counted by records, never by the machine's speed. A publisher waits for room,
  // so that every record is presented; nothing is paced.
  kFile,
};

// How much of a queue's room a record may take, live. The stream of a match comes many a second and the
// next one says much the same; the lines of an announcement, an end, a scan come once; the end of a logged
// match is its line in the match log.
enum class RecordRoom {
  kStream,   // samples, probes, loss reports, bells, latency fluctuations, the capture's drops: up to 3/4
  kLine,     // everything else: all but the last 1/64 (at least one slot)
  kLogLine,  // a logged match's end: the whole queue
};
RecordRoom RoomFor(const Record& record);

// A presenter's pacing of its records, applied live: how long a record waits once its queue has reached
// it, and which later records make a waiting one pointless. The queue keeps the rhythm by a wait that any
// new record ends early, never by sleeping on the presenter's thread.
class RecordPacing {
 public:
  virtual ~RecordPacing() = default;
  // The wait before record is presented, from when its queue gets to it.
  virtual int PauseBeforeMs(const Record& record) const {
    (void)record;
    return 0;
  }
  // Whether a later record can make this one pointless (asked before Outdates, which compares).
  virtual bool MayBeOutdated(const Record& record) const {
    (void)record;
    return false;
  }
  // Whether later, queued after earlier, makes earlier pointless: earlier is then left out, not counted.
  virtual bool Outdates(const Record& later, const Record& earlier) const {
    (void)later;
    (void)earlier;
    return false;
  }
};

// Publishers on any thread hand records in; one thread hands them, in the order they came, to present(),
// which may take as long as a slow output takes. Handing a record in allocates nothing.
class OutputQueue {
 public:
  using PresentFn = std::function<void(Record& record)>;
  using Clock = std::chrono::steady_clock;

  // pacing, when given, outlives the queue.
  explicit OutputQueue(PresentFn present, OutputPace pace = OutputPace::kLive, size_t capacity = kOutputQueueRecords,
                       const RecordPacing* pacing = nullptr);
  // Presents what is still queued (without pauses), then ends the thread.
  ~OutputQueue();
  // The same, ahead of the destructor: once it returns, nothing is presented any more.
  void Finish();
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  // Queues a copy of the record and returns true. Live, when the queue holds as many records as the
  // record's kind may find (RoomFor), it is left out instead and false returned, at once; from a file
  // it waits for room.
  bool Push(const Record& record);
  // Returns true once every record pushed before the call has been presented, false when stop was
  // requested first. On the output thread itself (a presenter's own call) it returns at once.
  bool WaitUntilPresented(const std::stop_token& stop = {});
  // The same, waiting at most until the deadline.
  bool WaitUntilPresentedUntil(Clock::time_point deadline);
  // Whether every record pushed so far has been presented.
  bool CaughtUp() const;

  // How often a publisher found the queue full and waited (from a file).
  uint64_t FullWaits() const;
  // How many records were left out for want of room (live).
  uint64_t LeftOut() const { return leftOut_.load(std::memory_order_relaxed); }
  bool OnOutputThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void Run(const std::stop_token& stop);
  bool AwaitPresented(const std::stop_token& stop, const Clock::time_point* deadline);
  Record& Slot(size_t ring) const { return slots_[ring % capacity_]; }
  // Live: waits for the record at ring's turn (its pause, cut short by a stop); false when a record
  // queued after it outdates it.
  bool AwaitTurn(size_t ring, const std::stop_token& stop);
  bool OutdatedAfter(size_t ring) const;  // under lock_
  size_t RoomOf(RecordRoom room) const;

  const PresentFn present_;
  const OutputPace pace_;
  const size_t capacity_;
  const RecordPacing* const pacing_;
  // Made up front but not constructed: a slot holds a record from its push until it is presented.
  Record* const slots_;
  mutable std::mutex lock_;
  std::condition_variable_any recordReady_;
  std::condition_variable roomFreed_;
  std::condition_variable_any allPresented_;
  enum class Waiting { kNot, kForRound, kForRecord };
  // How the output thread waits: it is woken only for a record. Until the thread has started, it counts as
  // waiting for one, so that records published before its first look are not left unasked for.
  Waiting waiting_ = Waiting::kForRecord;
  int presentedWaiters_ = 0;          // callers of WaitUntilPresented waiting
  bool wakeRequested_ = false;        // kFile: a publisher or a waiter asked the output thread to present
  size_t first_ = 0;  // the slot presented next; back to 0 whenever the queue is empty
  size_t queued_ = 0;  // records queued, the one being presented among them
  uint64_t pushed_ = 0;     // records pushed since the start
  uint64_t presented_ = 0;  // of those, presented (or outdated)
  uint64_t fullWaits_ = 0;
  std::atomic<uint64_t> leftOut_{0};
  std::jthread thread_;  // last: it starts once everything it uses is made
};

}  // namespace vantor
