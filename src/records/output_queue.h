// The records on their way to the presenters: a bounded queue and the one thread that presents them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "records/record.h"

namespace vantor {

// Room for this many records: a minute and more of a busy match's records (latency samples, loss lines)
// while a terminal, a pipe or a disk is slow. Beyond it a publisher waits for room: every record is shown
// and logged, in order, and the capture keeps counting in the kernel's buffer meanwhile.
inline constexpr size_t kOutputQueueRecords = 1024;
inline constexpr auto kOutputRound = std::chrono::milliseconds(5);

// Publishers on any thread hand records in; one thread hands them, in the order they came, to present(),
// which may take as long as a slow output takes. A publisher waits only when the queue is full. Handing
// a record in allocates nothing: every slot is made up front.
//
// Waking the output thread for each record would cost a system call and two switches between threads a
// record: at a replay's thousands of records a second, more than the records' own work. How it is woken
// instead depends on where the records come from (OutputPace).
enum class OutputPace {
  // Live: while records keep coming the thread takes them in rounds (kOutputRound apart, or sooner when
  // the queue fills half way), and only a thread that has found nothing for a round sleeps until the
  // next record wakes it: the first record after a quiet spell is shown at once, and an idle monitor's
  // output thread never wakes.
  kLive,
  // A capture file, read as fast as the disk gives it: the stream of latency samples and loss lines wakes
  // the thread only once the queue is half full, every other record (an announcement, a match's end) at
  // once. The wake-ups are counted by records, never by the machine's speed.
  kFile,
};

class OutputQueue {
 public:
  using PresentFn = std::function<void(Record& record)>;

  explicit OutputQueue(PresentFn present, OutputPace pace = OutputPace::kLive,
                       size_t capacity = kOutputQueueRecords);
  // Presents what is still queued, then ends the thread.
  ~OutputQueue();
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  // Queues a copy of the record; waits while the queue is full.
  void Push(const Record& record);
  // Returns true once every record pushed before the call has been presented, false when stop was
  // requested first. On the output thread itself (a presenter's own call) it returns at once.
  bool WaitUntilPresented(const std::stop_token& stop = {});

  // How often a publisher found the queue full and waited.
  uint64_t FullWaits() const;
  bool OnOutputThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void Run(const std::stop_token& stop);

  const PresentFn present_;
  const OutputPace pace_;
  const size_t capacity_;
  std::unique_ptr<Record[]> slots_;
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
  size_t first_ = 0;  // the slot presented next
  size_t queued_ = 0;  // records queued, the one being presented among them
  uint64_t pushed_ = 0;     // records pushed since the start
  uint64_t presented_ = 0;  // of those, presented
  uint64_t fullWaits_ = 0;
  std::jthread thread_;  // last: it starts once everything it uses is made
};

}  // namespace vantor
