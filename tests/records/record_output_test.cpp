// A run's output with its threads: lanes that never wait for each other, a publisher that never waits live,
// and the preparation in haste for a match already replaced.
#include "records/record_sink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace vantor {
namespace {

using namespace std::chrono_literals;

// A gate a presenter or the preparation waits at while it is shut.
class Gate {
 public:
  void Shut() {
    std::lock_guard<std::mutex> lock(lock_);
    open_ = false;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> lock(lock_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void WaitForArrivals(int count) {
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [&] { return arrived_ >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = true;
  int arrived_ = 0;
};

// Opens the gate when it goes.
struct GateOpener {
  Gate& gate;
  ~GateOpener() { gate.Open(); }
};

// Stands for an output that stops: a terminal held with Ctrl-S, a pipe nobody reads.
class Stopping : public Presenter<Stopping> {
 public:
  explicit Stopping(Gate& gate) : gate_(gate) {}
  void Handle(const PeerLatencySample& r) {
    gate_.Pass();
    samples.push_back(r.latencyMs);
  }
  void Handle(const MatchAnnounced& r) { announcements.push_back(r.number); }
  using Ignores = RecordTypes<MatchBell, PeerLatency, LatencyFluctuation, LossReport, RelayConfirming, RelayResumed,
                              MatchCancelled, PlayerAnswers, MatchEnded, ServerLatencyFirst, ProbeSample, ProbeFailed, ScanResult,
                              ProbeProblem, SpeedServerFound, SpeedReport, CaptureDrops, OutputFellBehind>;
  std::vector<int> samples;
  std::vector<uint32_t> announcements;

 private:
  Gate& gate_;
};

class Keeping : public Presenter<Keeping> {
 public:
  void Handle(const PeerLatencySample& r) { samples.push_back(r.latencyMs); }
  void Handle(const MatchAnnounced& r) { announcements.push_back(r.number); }
  void Handle(const OutputFellBehind& r) { leftOutTold += r.leftOut; }
  using Ignores = RecordTypes<MatchBell, PeerLatency, LatencyFluctuation, LossReport, RelayConfirming, RelayResumed,
                              MatchCancelled, PlayerAnswers, MatchEnded, ServerLatencyFirst, ProbeSample, ProbeFailed, ScanResult,
                              ProbeProblem, SpeedServerFound, SpeedReport, CaptureDrops>;
  std::vector<int> samples;
  std::vector<uint32_t> announcements;
  uint64_t leftOutTold = 0;
};

MatchAnnounced Announcement(uint32_t number) {
  MatchAnnounced announced;
  announced.number = number;
  return announced;
}

TEST(RecordOutputTest, AStoppedPresenterHoldsUpNoOtherAndTheLivePublisherNeverWaits) {
  constexpr int kSamples = 3000;  // far more than a lane's room
  Gate gate;
  Stopping stopping(gate);
  Keeping keeping;
  RecordOutput output({&stopping, &keeping});
  output.StartThread(OutputPace::kLive);
  gate.Shut();
  const GateOpener reopen{gate};  // however the test ends, the stopped presenter lets its lane end
  // In bursts a lane can take: the stream of a match, not a flood.
  for (int i = 0; i < kSamples; ++i) {
    output.Publish(PeerLatencySample{{}, i});
    if (i % 500 == 499) {
      ASSERT_TRUE(output.WaitUntilPresented({}, &keeping));
    }
  }
  for (uint32_t n = 1; n <= 10; ++n) output.Publish(Announcement(n));

  // The lane that keeps up has had everything, in order, while the other is stuck in its first sample.
  ASSERT_TRUE(output.WaitUntilPresented({}, &keeping));
  ASSERT_EQ(keeping.samples.size(), static_cast<size_t>(kSamples));
  for (int i = 0; i < kSamples; ++i) ASSERT_EQ(keeping.samples[static_cast<size_t>(i)], i);
  EXPECT_EQ(keeping.announcements, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(output.CaughtUp(&keeping));
  EXPECT_FALSE(output.CaughtUp(&stopping));
  EXPECT_FALSE(output.WaitUntilPresentedUntil(std::chrono::steady_clock::now() + 100ms));
  const uint64_t leftOut = output.LeftOut();
  EXPECT_GT(leftOut, 0u);
  EXPECT_GT(keeping.leftOutTold, 0u) << "the output says that it fell behind";
  EXPECT_LE(keeping.leftOutTold, leftOut);

  gate.Open();
  ASSERT_TRUE(output.WaitUntilPresented());
  // The stopped lane lost part of the stream, but none of the announcements.
  EXPECT_EQ(stopping.samples.size() + leftOut, static_cast<size_t>(kSamples));
  EXPECT_EQ(stopping.announcements, keeping.announcements);
}

// Notes whether each announcement was prepared in haste; the first one's preparation waits at the gate.
class NotingPreparation : public RecordPreparation {
 public:
  explicit NotingPreparation(Gate& gate) : gate_(gate) {}
  void Prepare(Record& record, bool hurry) override {
    if (const auto* announced = std::get_if<MatchAnnounced>(&record)) {
      if (announced->number == 1) gate_.Pass();
      hurried[announced->number] = hurry;
    }
    if (const auto* ended = std::get_if<MatchEnded>(&record)) endsHurried[ended->announcement] = hurry;
  }
  std::map<uint32_t, bool> hurried;
  std::map<uint32_t, bool> endsHurried;

 private:
  Gate& gate_;
};

// The lookups for an announcement take seconds: one whose match a newer announcement has replaced while
// it waited, and anything once the monitor is ending, is prepared in haste, with what is known at once.
TEST(RecordOutputTest, AReplacedMatchAndTheMonitorsEndArePreparedInHaste) {
  Gate gate;
  NotingPreparation preparation(gate);
  Keeping keeping;
  RecordOutput output({&keeping}, &preparation);
  output.StartThread(OutputPace::kLive);
  gate.Shut();
  const GateOpener reopen{gate};
  output.Publish(Announcement(1));
  gate.WaitForArrivals(1);  // its lookups are under way
  MatchEnded ended;
  ended.announcement = 1;
  output.Publish(ended);
  output.Publish(Announcement(2));
  output.Publish(Announcement(3));
  ended.announcement = 3;
  output.Publish(ended);
  gate.Open();
  ASSERT_TRUE(output.WaitUntilPresented());
  EXPECT_EQ(preparation.hurried, (std::map<uint32_t, bool>{{1, false}, {2, true}, {3, false}}));
  EXPECT_EQ(preparation.endsHurried, (std::map<uint32_t, bool>{{1, true}, {3, false}}));

  output.Hurry();
  output.Publish(Announcement(4));
  ASSERT_TRUE(output.WaitUntilPresented());
  EXPECT_TRUE(preparation.hurried[4]);
}

}  // namespace
}  // namespace vantor
