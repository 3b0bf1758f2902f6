// The capture's drop counters: when they are read, what counts as dropped, and the warning line.
#include "capture/capture_drops.h"

#include <gtest/gtest.h>

#include "presentation/console_presenter.h"
#include "records/capture_records.h"
#include "support/captured_output.h"

namespace vantor {
namespace {

timeval At(time_t seconds, suseconds_t micros = 0) {
  timeval tv{};
  tv.tv_sec = seconds;
  tv.tv_usec = micros;
  return tv;
}

pcap_stat Counters(u_int kernel, u_int adapter) {
  pcap_stat counters{};
  counters.ps_recv = 1000;
  counters.ps_drop = kernel;
  counters.ps_ifdrop = adapter;
  return counters;
}

TEST(CaptureDropWatch, LooksAtTheFirstFrameThenOnceASecondOfCaptureTime) {
  CaptureDropWatch watch;
  ASSERT_TRUE(watch.Due(At(100, 500000)));
  EXPECT_EQ(watch.Take(Counters(0, 0), At(100, 500000)), 0u);
  EXPECT_FALSE(watch.Due(At(100, 999999)));
  ASSERT_TRUE(watch.Due(At(101, 0)));
  EXPECT_EQ(watch.Take(Counters(0, 0), At(101, 0)), 0u);
  EXPECT_FALSE(watch.Due(At(101, 700000)));
  // A clock stepped back: looked at again at once rather than after the step.
  EXPECT_TRUE(watch.Due(At(50)));
}

TEST(CaptureDropWatch, CountsKernelAndAdapterDropsSinceTheLastLook) {
  struct Step {
    time_t at;
    u_int kernel;
    u_int adapter;
    uint32_t dropped;
    long seconds;
  };
  const Step steps[] = {
      {100, 7, 0, 7, 1},            // dropped before the first frame: told at once
      {101, 7, 0, 0, 1},            // nothing new
      {102, 19, 3, 15, 1},          // both counters
      {110, 0xfffffff0u, 3, 0xfffffff0u - 19, 8},
      {111, 0x00000005u, 4, 0x16u, 1},  // the kernel counter wrapped
  };
  CaptureDropWatch watch;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    ASSERT_TRUE(watch.Due(At(s.at)));
    EXPECT_EQ(watch.Take(Counters(s.kernel, s.adapter), At(s.at)), s.dropped);
    EXPECT_EQ(watch.SecondsCovered(), s.seconds);
  }
}

TEST(CaptureDropsOnTheConsole, SaysHowManyAndThatTheLossFiguresIncludeThem) {
  test::CapturedOutput output;
  TheConsolePresenter().On(CaptureDrops{At(100), 42, 1});
  TheConsolePresenter().On(CaptureDrops{At(105), 7, 5});
  EXPECT_EQ(output.Out(), "");
  EXPECT_EQ(output.Err(),
            "\nThe capture dropped 42 packets in the last second: loss figures of this period include them\n"
            "\nThe capture dropped 7 packets in the last 5 seconds: loss figures of this period include them\n");
}

}  // namespace
}  // namespace vantor
