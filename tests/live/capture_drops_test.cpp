// A monitor that falls behind the traffic: the capture's own drops are told, with how many there were.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "support/frame_injector.h"
#include "support/monitor_process.h"
#include "support/netns.h"

namespace vantor::test {
namespace {

constexpr int kWaitMs = 8000;
// Far more full-size frames than the kernel's capture buffer (32 MiB, packed) holds while the monitor is
// stopped.
constexpr int kBurstFrames = 60000;
constexpr size_t kPayloadBytes = 1400;

TEST(CaptureDropsLiveTest, AMonitorThatFellBehindSaysHowManyPacketsTheCaptureDropped) {
  VANTOR_SKIP_UNLESS_ROOT();
  TestNetwork net;
  ASSERT_TRUE(net.ok()) << net.LastError();
  ASSERT_TRUE(net.AddStandardLink()) << net.LastError();
  TempDir dir;
  MonitorOptions options;
  options.netns = net.MonitorNamespace();
  options.workDir = dir.path();
  MonitorProcess monitor(options);
  ASSERT_TRUE(monitor.WaitForOutput("/////", kWaitMs)) << monitor.Output() << monitor.Errors();

  FrameInjector injector(net.FarNamespace(), "far0");
  ASSERT_TRUE(injector.ok());
  FrameSpec spec;
  spec.src = kFarHost;
  spec.dst = kMonitorAddress;
  spec.payload.assign(kPayloadBytes, 0);
  spec.payload[0] = spec.payload[1] = 0xff;  // no game message
  const std::vector<uint8_t> frame = BuildUdpFrame(spec);

  // The monitor stands still while the burst arrives, as on a machine too busy to run it.
  ASSERT_TRUE(monitor.Signal(SIGSTOP));
  for (int i = 0; i < kBurstFrames; ++i) ASSERT_TRUE(injector.Send(frame));
  ASSERT_TRUE(monitor.Signal(SIGCONT));
  // The counters are read once a second of capture time: a frame a little later makes it look.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  ASSERT_TRUE(injector.Send(frame));

  ASSERT_TRUE(monitor.WaitForErrors("\nThe capture dropped ", kWaitMs)) << monitor.Errors();
  ASSERT_TRUE(monitor.WaitForErrors("include them\n", kWaitMs)) << monitor.Errors();
  std::smatch found;
  const std::string errors = monitor.Errors();
  ASSERT_TRUE(std::regex_search(errors, found,
                                std::regex("^\nThe capture dropped ([0-9]+) packets in the last (second|[0-9]+ "
                                           "seconds): loss figures of this period include them\n$")))
      << errors;
  const long dropped = std::stol(found[1].str());
  EXPECT_GT(dropped, 0);
  EXPECT_LT(dropped, kBurstFrames);
}

}  // namespace
}  // namespace vantor::test
