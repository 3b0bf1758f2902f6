// The server port scan on loopback: only real connections count, found lowest first, and a stop ends it.
// On Linux it runs inside a network namespace of its own, where the count is exact; on Windows, whose
// loopback the test shares with the machine, only the test's own ports are judged.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "loopback_listener.h"
#include "platform/clock.h"
#include "probe/port_scan.h"

#if !defined(_WIN32)
#include "private_network.h"
#endif

namespace vantor {
namespace {

using test::LoopbackPort;

class ServerPortScan : public ::testing::Test {
 protected:
#if defined(_WIN32)
  static constexpr bool kExact = false;
  void Inside(const std::function<void()>& work) { work(); }
#else
  static constexpr bool kExact = true;
  void SetUp() override {
    if (!network_.Ready()) GTEST_SKIP() << "no private network namespace: " << network_.Problem();
  }
  void Inside(const std::function<void()>& work) { network_.Run(work); }
  test::PrivateNetwork network_;
#endif

  void Add(uint16_t port, LoopbackPort::Kind kind) {
    Inside([&] { ports_.push_back(std::make_unique<LoopbackPort>("127.0.0.1", port, kind)); });
    own_.push_back(port);
  }

  // The scan's finds among the ports this test set up, in the order the scan told them.
  std::vector<int> OwnFinds() const {
    std::vector<int> own;
    for (int port : found_)
      if (std::find(own_.begin(), own_.end(), port) != own_.end()) own.push_back(port);
    return own;
  }

  PortScanOutcome Scan(const std::stop_token& stop = {}) {
    PortScanOutcome outcome;
    Inside([&] { outcome = ScanServerPorts("127.0.0.1", [this](int port) { found_.push_back(port); }, stop); });
    return outcome;
  }

  std::vector<std::unique_ptr<LoopbackPort>> ports_;
  std::vector<int> own_;
  std::vector<int> found_;
};

TEST_F(ServerPortScan, CountsOnlyListenersInsideTheRange) {
  // Batch edges and the range's ends listen; a refusing port, an unanswered one and listeners just
  // outside the range must not count.
  for (uint16_t port : {30000, 30599, 30600, 31799, 32999}) Add(port, LoopbackPort::kAccepts);
  Add(30500, LoopbackPort::kRefuses);
  Add(31000, LoopbackPort::kSilent);
  Add(29999, LoopbackPort::kAccepts);
  Add(33000, LoopbackPort::kAccepts);

  const PortScanOutcome outcome = Scan();

  EXPECT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.problems.count, 0);
  EXPECT_EQ(OwnFinds(), (std::vector<int>{30000, 30599, 30600, 31799, 32999}));
  EXPECT_EQ(outcome.findings.openCount, static_cast<int>(found_.size()));
  EXPECT_EQ(outcome.findings.highestOpenPort, 32999);
  if (kExact) {
    EXPECT_EQ(outcome.findings.openCount, 5);
  }
}

// The program's clock as Windows sleeps: a sleep lasts at least a scheduler tick of 15.6 ms (16 here),
// however short it was asked to be. Stop, when given, is asked for at the first sleep.
class TickingClock : public platform::TimeSource {
 public:
  explicit TickingClock(std::stop_source* stop = nullptr) : stop_(stop) { platform::SetTimeSource(this); }
  ~TickingClock() override { platform::SetTimeSource(nullptr); }
  timeval Now() override { return platform::FromMicros(nowMs_.load() * 1000); }
  void SleepMs(int ms) override {
    ++sleeps_;
    if (stop_ != nullptr) stop_->request_stop();
    nowMs_ += std::max(ms, 16);
  }
  int64_t NowMs() const { return nowMs_.load(); }
  int Sleeps() const { return sleeps_.load(); }

 private:
  std::stop_source* stop_;
  std::atomic<int64_t> nowMs_{1'700'000'000'000};
  std::atomic<int> sleeps_{0};
};

// Five batches of 600 attempts spread over 200 ms each, then 300 ms to settle: two and a half seconds,
// also where each short sleep lasts a tick (paced by 1 ms sleeps, a batch took 200 ticks).
TEST_F(ServerPortScan, TheAttemptsKeepPaceWithTheClockNotWithACountOfSleeps) {
  Add(30600, LoopbackPort::kAccepts);
  TickingClock clock;
  const int64_t start = clock.NowMs();
  const PortScanOutcome outcome = Scan();
  EXPECT_TRUE(outcome.finished);
  EXPECT_EQ(OwnFinds(), std::vector<int>{30600});
  EXPECT_LE(clock.NowMs() - start, 5 * (200 + 16 + 300 + 16));
  EXPECT_GE(clock.NowMs() - start, 5 * (200 + 300) - 16);
}

// A stop asked for while the attempts go on ends the scan before the next attempt.
TEST_F(ServerPortScan, AStopDuringTheAttemptsEndsItAtOnce) {
  Add(30000, LoopbackPort::kAccepts);
  std::stop_source stop;
  TickingClock clock(&stop);
  const PortScanOutcome outcome = Scan(stop.get_token());
  EXPECT_FALSE(outcome.finished);
  EXPECT_EQ(clock.Sleeps(), 1);
  EXPECT_TRUE(found_.empty());
}

TEST_F(ServerPortScan, AStopRequestEndsItUnfinishedWithNothingFound) {
  Add(30000, LoopbackPort::kAccepts);
  std::stop_source stop;
  stop.request_stop();

  const PortScanOutcome outcome = Scan(stop.get_token());

  EXPECT_FALSE(outcome.finished);
  EXPECT_EQ(outcome.findings.openCount, 0);
  EXPECT_TRUE(found_.empty());
}

}  // namespace
}  // namespace vantor
