// The live fixture itself: injected frames reach a capture on the monitor's end in both directions.
#include "support/frame_injector.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/frames.h"
#include "support/namespace_capture.h"
#include "support/netns.h"

namespace vantor::test {
namespace {

TEST(FrameInjector, FramesReachTheMonitorsEndFromBothSides) {
  VANTOR_SKIP_UNLESS_ROOT();
  TestNetwork net;
  ASSERT_TRUE(net.ok()) << net.LastError();
  ASSERT_TRUE(net.AddStandardLink()) << net.LastError();
  NamespaceCapture capture(net.MonitorNamespace(), "mon0");
  ASSERT_TRUE(capture.ok());
  FrameInjector far(net.FarNamespace(), "far0");
  FrameInjector near(net.MonitorNamespace(), "mon0");
  ASSERT_TRUE(far.ok());
  ASSERT_TRUE(near.ok());

  const FrameSpec received = UdpDatagram(kFarHost, 30001, kMonitorAddress, 40000, {0xf1, 0x88, 1, 2, 3});
  const FrameSpec sent = UdpDatagram(kMonitorAddress, 40000, kFarHost, 30001, {0xe6, 0x60, 4, 5});
  FrameSpec filtered = sent;
  filtered.dstPort = 53;  // a service port the capture filter leaves out

  ASSERT_TRUE(far.SendUdp(received));
  EXPECT_EQ(capture.Next(2000), BuildUdpFrame(received));
  ASSERT_TRUE(near.SendUdp(filtered));
  ASSERT_TRUE(near.SendUdp(sent));
  EXPECT_EQ(capture.Next(2000), BuildUdpFrame(sent));
}

TEST(FrameInjector, UnknownInterfaceIsNotOk) {
  VANTOR_SKIP_UNLESS_ROOT();
  TestNetwork net;
  ASSERT_TRUE(net.ok()) << net.LastError();
  FrameInjector injector(net.FarNamespace(), "far0");
  EXPECT_FALSE(injector.ok());
  EXPECT_FALSE(injector.Send({1, 2, 3}));
}

}  // namespace
}  // namespace vantor::test
