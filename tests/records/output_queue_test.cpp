// The output thread: every record presented once, in the order published, without keeping publishers
// waiting for a slow presenter until the queue is full.
#include "records/output_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <variant>
#include <vector>

#include "records/record_sink.h"

namespace vantor {
namespace {

// What the output thread was handed, and a gate that holds it in its presenter until the test opens it.
struct Presented {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<int, int>> samples;  // (publisher, sequence) from PeerLatencySample's fields
  bool open = true;
  int entered = 0;
};
Presented* presented = nullptr;

void Note(Record& record) {
  std::unique_lock<std::mutex> lock(presented->lock);
  ++presented->entered;
  presented->changed.notify_all();
  presented->changed.wait(lock, [] { return presented->open; });
  if (const auto* sample = std::get_if<PeerLatencySample>(&record))
    presented->samples.emplace_back(static_cast<int>(sample->when.tv_sec), sample->latencyMs);
}

PeerLatencySample Sample(int publisher, int sequence) {
  PeerLatencySample sample;
  sample.when.tv_sec = publisher;
  sample.latencyMs = sequence;
  return sample;
}

class OutputQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { presented = &state_; }
  void TearDown() override { presented = nullptr; }
  void Hold() {
    std::lock_guard<std::mutex> lock(state_.lock);
    state_.open = false;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(state_.lock);
      state_.open = true;
    }
    state_.changed.notify_all();
  }
  void WaitUntilEntered(int times) {
    std::unique_lock<std::mutex> lock(state_.lock);
    state_.changed.wait(lock, [&] { return state_.entered >= times; });
  }
  Presented state_;
};

class OutputPaceTest : public OutputQueueTest, public ::testing::WithParamInterface<OutputPace> {};

// From a file every record is presented; live, those a full queue had no room for are left out and
// counted, never waited for. Either way each publisher's records come in its order, once each.
TEST_P(OutputPaceTest, RecordsFromManyThreadsArePresentedOnceEachInTheirOrderThroughASmallQueue) {
  constexpr int kPublishers = 4;
  constexpr int kEach = 500;
  uint64_t leftOut = 0;
  {
    OutputQueue queue(Note, GetParam(), 3);  // far smaller than what is published: it is full often
    {
      std::vector<std::jthread> publishers;
      for (int p = 0; p < kPublishers; ++p)
        publishers.emplace_back([&queue, p] {
          for (int i = 0; i < kEach; ++i) queue.Push(Sample(p, i));
        });
    }
    leftOut = queue.LeftOut();
  }  // the publishers have ended; the queue presents what it holds and ends its thread
  EXPECT_EQ(state_.samples.size() + leftOut, static_cast<size_t>(kPublishers * kEach));
  if (GetParam() == OutputPace::kFile) {
    EXPECT_EQ(leftOut, 0u);
  }
  std::vector<int> last(kPublishers, -1);
  for (const auto& [publisher, sequence] : state_.samples) {
    ASSERT_GT(sequence, last[publisher]) << "publisher " << publisher;
    last[publisher] = sequence;
  }
}

INSTANTIATE_TEST_SUITE_P(Paces, OutputPaceTest, ::testing::Values(OutputPace::kLive, OutputPace::kFile),
                         [](const ::testing::TestParamInfo<OutputPace>& pace) {
                           return pace.param == OutputPace::kLive ? "Live" : "File";
                         });

// From a file, the stream of samples waits for a fuller queue, a waiter or a record of another kind.
TEST_F(OutputQueueTest, FromAFileTheStreamIsTakenInBatchesAndOtherRecordsAtOnce) {
  OutputQueue queue(Note, OutputPace::kFile, 8);
  for (int i = 0; i < 3; ++i) queue.Push(Sample(0, i));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard<std::mutex> lock(state_.lock);
    EXPECT_EQ(state_.entered, 0) << "three samples in a queue of eight woke the output thread";
  }
  queue.Push(MatchEnded{});
  WaitUntilEntered(4);  // the match's end woke it, and it took the samples before it along
  for (int i = 3; i < 6; ++i) queue.Push(Sample(0, i));
  EXPECT_TRUE(queue.WaitUntilPresented());  // a waiter wakes it
  for (int i = 6; i < 10; ++i) queue.Push(Sample(0, i));
  WaitUntilEntered(11);  // half full: four samples
  ASSERT_EQ(state_.samples.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(state_.samples[static_cast<size_t>(i)].second, i);
}

TEST_F(OutputQueueTest, APresenterThatHangsHoldsAFilesPublisherOnlyOnceTheQueueIsFull) {
  constexpr size_t kRoom = 8;
  OutputQueue queue(Note, OutputPace::kFile, kRoom);
  Hold();
  queue.Push(Sample(0, 0));
  queue.Push(MatchEnded{});  // wakes the thread
  WaitUntilEntered(1);  // the first record is being presented, and its presenter hangs
  // The queue's room, the record held in the presenter among it, is taken without waiting.
  for (size_t i = 2; i < kRoom; ++i) queue.Push(Sample(0, static_cast<int>(i)));
  EXPECT_EQ(queue.FullWaits(), 0u);

  std::atomic<bool> pushed{false};
  std::jthread late([&] {
    queue.Push(Sample(0, static_cast<int>(kRoom)));
    pushed = true;
  });
  // The publisher found no room; it is still waiting while the presenter hangs.
  while (queue.FullWaits() == 0) std::this_thread::yield();
  EXPECT_FALSE(pushed.load());
  Release();
  late.join();
  EXPECT_TRUE(pushed.load());
  EXPECT_TRUE(queue.WaitUntilPresented());
  EXPECT_EQ(state_.samples.size(), kRoom);
  EXPECT_EQ(queue.LeftOut(), 0u);
}

// The capture publishes live: however long a presenter hangs, a push returns at once. A full queue leaves
// out the match's stream first, keeps a reserve for the records that come once (an announcement, a match's
// end), and its last slots for a logged match's end, the match log's line.
TEST_F(OutputQueueTest, APresenterThatHangsNeverHoldsALivePublisher) {
  constexpr size_t kRoom = 64;  // the stream may take 48, the other records all but the last
  OutputQueue queue(Note, OutputPace::kLive, kRoom);
  Hold();
  ASSERT_TRUE(queue.Push(Sample(0, 0)));
  WaitUntilEntered(1);  // the first record is being presented, and its presenter hangs
  int samples = 1;
  while (queue.Push(Sample(0, samples))) ++samples;
  EXPECT_EQ(samples, 48);
  MatchEnded unlogged;
  int lines = 0;
  while (queue.Push(unlogged)) ++lines;
  EXPECT_EQ(lines, 63 - 48);
  MatchEnded logged;
  logged.logged = true;
  EXPECT_TRUE(queue.Push(logged));
  EXPECT_FALSE(queue.Push(logged));
  EXPECT_FALSE(queue.Push(Sample(0, samples)));
  EXPECT_EQ(queue.LeftOut(), 4u);  // a sample, a line, a logged end, a sample
  EXPECT_EQ(queue.FullWaits(), 0u);

  Release();
  EXPECT_TRUE(queue.WaitUntilPresented());
  ASSERT_EQ(state_.samples.size(), 48u);
  for (size_t i = 0; i < 48; ++i) EXPECT_EQ(state_.samples[i].second, static_cast<int>(i));
  EXPECT_EQ(state_.entered, 48 + lines + 1);
  // Room again, once presented.
  EXPECT_TRUE(queue.Push(Sample(0, 100)));
}

// Bells of match n, held back by their pause and left out when a later record of a newer match comes.
class BellPacing : public RecordPacing {
 public:
  int PauseBeforeMs(const Record& record) const override {
    const auto* bell = std::get_if<MatchBell>(&record);
    return bell != nullptr ? bell->pauseBeforeMs : 0;
  }
  bool MayBeOutdated(const Record& record) const override { return std::holds_alternative<MatchBell>(record); }
  bool Outdates(const Record& later, const Record& earlier) const override {
    const auto* announced = std::get_if<MatchAnnounced>(&later);
    return announced != nullptr && announced->number > std::get<MatchBell>(earlier).match;
  }
};

struct Shown {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<Record, std::chrono::steady_clock::time_point>> records;
};

// Keeps every record presented, with the time it came.
OutputQueue::PresentFn ShowInto(Shown& shown) {
  return [&shown](Record& record) {
    std::lock_guard<std::mutex> lock(shown.lock);
    shown.records.emplace_back(record, std::chrono::steady_clock::now());
    shown.changed.notify_all();
  };
}

// Waits (in real time, bounded) until count records were shown.
bool WaitUntilShown(Shown& shown, size_t count) {
  std::unique_lock<std::mutex> lock(shown.lock);
  return shown.changed.wait_for(lock, std::chrono::seconds(20), [&] { return shown.records.size() >= count; });
}

TEST(OutputPacingTest, ABellWaitsItsPauseOnTheQueuesWaitNotTheCallersAndANewerMatchOutdatesIt) {
  Shown shown;
  BellPacing pacing;
  OutputQueue queue(ShowInto(shown), OutputPace::kLive, 16, &pacing);
  MatchAnnounced first;
  first.number = 1;
  const auto start = std::chrono::steady_clock::now();
  queue.Push(MatchBell{{}, 0, 1});
  queue.Push(MatchBell{{}, 200, 1});
  queue.Push(first);  // the bells' own match: they keep their pause
  ASSERT_TRUE(WaitUntilShown(shown, 3));
  {
    std::lock_guard<std::mutex> lock(shown.lock);
    EXPECT_TRUE(std::holds_alternative<MatchBell>(shown.records[1].first));
    EXPECT_GE(shown.records[1].second - start, std::chrono::milliseconds(200));
  }
  // A bell of a pause far longer than the test, then a newer match: the bell goes, unrung.
  queue.Push(MatchBell{{}, 600'000, 1});
  MatchAnnounced second;
  second.number = 2;
  queue.Push(second);
  ASSERT_TRUE(WaitUntilShown(shown, 4));
  std::lock_guard<std::mutex> lock(shown.lock);
  ASSERT_EQ(shown.records.size(), 4u);
  EXPECT_EQ(std::get<MatchAnnounced>(shown.records[3].first).number, 2u);
}

// From a file nothing waits and nothing is outdated: the replay's console is the same byte for byte.
TEST(OutputPacingTest, FromAFileBellsAreNeitherPacedNorLeftOut) {
  Shown shown;
  BellPacing pacing;
  {
    OutputQueue queue(ShowInto(shown), OutputPace::kFile, 16, &pacing);
    queue.Push(MatchBell{{}, 600'000, 1});
    MatchAnnounced second;
    second.number = 2;
    queue.Push(second);
  }
  ASSERT_EQ(shown.records.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<MatchBell>(shown.records[0].first));
}

TEST_F(OutputQueueTest, AWaitForEarlierRecordsIsNotHeldBackByLaterOnesAndEndsOnAStopRequest) {
  OutputQueue queue(Note, OutputPace::kLive, 64);
  Hold();
  queue.Push(Sample(0, 0));
  WaitUntilEntered(1);
  std::stop_source stop;
  std::atomic<int> waitResult{-1};
  std::jthread waiter([&] { waitResult = queue.WaitUntilPresented(stop.get_token()) ? 1 : 0; });
  stop.request_stop();
  waiter.join();
  EXPECT_EQ(waitResult.load(), 0) << "a stop ends the wait while the record is still being presented";

  // A steady stream after the call must not keep the waiter waiting: it needs only the record before it.
  std::atomic<bool> streaming{true};
  std::jthread stream([&] {
    for (int i = 1; streaming; ++i) queue.Push(Sample(1, i));
  });
  std::jthread second([&] { waitResult = queue.WaitUntilPresented() ? 1 : 0; });
  Release();
  second.join();
  EXPECT_EQ(waitResult.load(), 1);
  streaming = false;
}

// The program's own path: once the output thread runs, Publish returns while a presenter still works.
class Blocking : public Presenter<Blocking> {
 public:
  void Handle(const PeerLatencySample& sample) {
    Record record = sample;
    Note(record);
  }
  using Ignores = RecordTypes<MatchAnnounced, MatchBell, PeerLatency, LatencyFluctuation, LossReport, RelayConfirming,
                              RelayResumed, MatchCancelled, PlayerAnswers, MatchEnded, ServerLatencyFirst, ProbeSample, ProbeFailed,
                              ScanResult, ProbeProblem, SpeedServerFound, SpeedReport, CaptureDrops,
                              OutputFellBehind>;
};

TEST_F(OutputQueueTest, PublishReturnsAtOnceWhileTheOutputThreadPresentsAndTheEndPresentsEverything) {
  Blocking blocking;
  RecordOutput output({&blocking});
  output.StartThread();
  Hold();
  output.Publish(Sample(0, 0));
  output.Publish(Sample(0, 1));  // returns although the first is still being presented
  WaitUntilEntered(1);
  {
    std::lock_guard<std::mutex> lock(state_.lock);
    EXPECT_TRUE(state_.samples.empty());
  }
  Release();
  output.StopThread();
  ASSERT_EQ(state_.samples.size(), 2u);
  // Stopped, the records go to the presenters on the publisher's own thread again.
  output.Publish(Sample(0, 2));
  EXPECT_EQ(state_.samples.size(), 3u);
}

}  // namespace
}  // namespace vantor
