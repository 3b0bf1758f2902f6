// The replay's tick schedule: one tick per second of capture time, in order with the frames.
#include "app/replay_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor {
namespace {

std::vector<int64_t> tickTimes;
CaptureClock* clockSeenByTick = nullptr;
std::vector<int64_t> clockAtTick;

void RecordTick(timeval now) {
  tickTimes.push_back(platform::ToMicros(now));
  clockAtTick.push_back(platform::ToMicros(clockSeenByTick->Now()));
}

class ReplayTickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tickTimes.clear();
    clockAtTick.clear();
    clockSeenByTick = &clock_;
  }
  static timeval At(int64_t us) { return platform::FromMicros(us); }
  CaptureClock clock_;
  ReplayTicker ticker_{&clock_, RecordTick};
};

constexpr int64_t kStart = 1'700'000'000'250'000;  // a quarter second past a whole second

TEST_F(ReplayTickerTest, TicksEverySecondFromTheFirstFrameAndBeforeLaterFrames) {
  ticker_.AdvanceTo(At(kStart));
  EXPECT_EQ(tickTimes, (std::vector<int64_t>{kStart}));
  ticker_.AdvanceTo(At(kStart + 999'999));
  EXPECT_EQ(tickTimes.size(), 1u);
  ticker_.AdvanceTo(At(kStart + 1'000'000));  // a tick due at the frame's own time runs before it
  ticker_.AdvanceTo(At(kStart + 3'500'000));
  EXPECT_EQ(tickTimes, (std::vector<int64_t>{kStart, kStart + 1'000'000, kStart + 2'000'000, kStart + 3'000'000}));
  // The clock reads the tick's time during the tick, and the frame's time after it.
  EXPECT_EQ(clockAtTick, tickTimes);
  EXPECT_EQ(platform::ToMicros(clock_.Now()), kStart + 3'500'000);
}

TEST_F(ReplayTickerTest, FramesOutOfOrderRunNoTick) {
  ticker_.AdvanceTo(At(kStart + 2'000'000));
  ticker_.AdvanceTo(At(kStart));
  EXPECT_EQ(tickTimes.size(), 1u);
  EXPECT_EQ(platform::ToMicros(clock_.Now()), kStart);
  ticker_.AdvanceTo(At(kStart + 3'000'000));
  EXPECT_EQ(tickTimes.back(), kStart + 3'000'000);
}

TEST_F(ReplayTickerTest, RunOnContinuesTheSchedule) {
  ticker_.RunNextTick();  // nothing to run before the first frame
  EXPECT_TRUE(tickTimes.empty());
  ticker_.AdvanceTo(At(kStart + 100));
  ticker_.RunNextTick();
  ticker_.RunNextTick();
  EXPECT_EQ(tickTimes, (std::vector<int64_t>{kStart + 100, kStart + 1'000'100, kStart + 2'000'100}));
  EXPECT_EQ(platform::ToMicros(clock_.Now()), kStart + 2'000'100);
}

TEST_F(ReplayTickerTest, LongGapRunsItsFirstMinuteAndItsLastSecond) {
  ticker_.AdvanceTo(At(kStart));
  const int64_t day = 86'400'000'000;
  ticker_.AdvanceTo(At(kStart + day + 500'000));
  ASSERT_GE(tickTimes.size(), 60u);
  EXPECT_LE(tickTimes.size(), 70u);
  for (size_t i = 1; i < 60; ++i) EXPECT_EQ(tickTimes[i] - tickTimes[i - 1], 1'000'000);
  EXPECT_EQ(tickTimes.back(), kStart + day);  // still on the whole-second schedule
  ticker_.AdvanceTo(At(kStart + day + 1'000'000));
  EXPECT_EQ(tickTimes.back(), kStart + day + 1'000'000);
}

TEST(CaptureTimeTest, OnlyTimesFromTheEpochToYear9999Count) {
  struct Case {
    time_t sec;
    suseconds_t usec;
    bool counts;
  };
  for (const Case& c : {Case{0, 0, true}, Case{1'700'000'000, 999'999, true}, Case{kLastCaptureSecond, 999'999, true},
                        Case{kLastCaptureSecond + 1, 0, false}, Case{-1, 999'999, false},
                        Case{18'446'744'073'709, 551'615, false}, Case{1'700'000'000, 1'000'000, false},
                        Case{1'700'000'000, -1, false}}) {
    timeval time{};
    // Windows keeps a timeval's seconds in a 32-bit long: later times cannot be captured there at all.
    if (static_cast<decltype(time.tv_sec)>(c.sec) != c.sec) continue;
    time.tv_sec = c.sec;
    time.tv_usec = c.usec;
    EXPECT_EQ(IsCaptureTime(time), c.counts) << c.sec << "." << c.usec;
  }
}

}  // namespace
}  // namespace vantor
