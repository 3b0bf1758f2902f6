// The test network itself: far hosts reachable from the monitor namespace, listeners there, teardown.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/netns.h"
#include "support/tcp_listener.h"

namespace vantor::test {
namespace {

TEST(TestNetwork, FarListenersAnswerTheMonitorNamespaceAndOtherPortsRefuse) {
  VANTOR_SKIP_UNLESS_ROOT();
  TestNetwork net;
  ASSERT_TRUE(net.ok()) << net.LastError();
  ASSERT_TRUE(net.AddStandardLink()) << net.LastError();
  TcpListener server(net.FarNamespace(), kFarHost, 30001);
  ASSERT_TRUE(server.ok());
  EXPECT_TRUE(ConnectsFrom(net.MonitorNamespace(), kFarHost, 30001));
  EXPECT_TRUE(ConnectsFrom(net.MonitorNamespace(), kFarHost, 30001));
  EXPECT_FALSE(ConnectsFrom(net.MonitorNamespace(), kFarHost, 30002));
  EXPECT_FALSE(ConnectsFrom(net.MonitorNamespace(), kSecondFarHost, 30001));
  for (int i = 0; i < 200 && server.Accepted() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(server.Accepted(), 2);
}

TEST(TestNetwork, NamespacesAreGoneAfterTeardown) {
  VANTOR_SKIP_UNLESS_ROOT();
  std::string monitor;
  std::string far;
  {
    TestNetwork net;
    ASSERT_TRUE(net.ok()) << net.LastError();
    ASSERT_TRUE(net.AddStandardLink()) << net.LastError();
    monitor = net.MonitorNamespace();
    far = net.FarNamespace();
    EXPECT_NE(monitor, far);
    EXPECT_TRUE(std::filesystem::exists("/run/netns/" + monitor));
  }
  EXPECT_FALSE(std::filesystem::exists("/run/netns/" + monitor));
  EXPECT_FALSE(std::filesystem::exists("/run/netns/" + far));
}

TEST(TestNetwork, EachNetworkHasItsOwnNamespaces) {
  VANTOR_SKIP_UNLESS_ROOT();
  TestNetwork first;
  TestNetwork second;
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(first.MonitorNamespace(), second.MonitorNamespace());
  // Same interface names in both: they live in different namespaces.
  EXPECT_TRUE(first.AddStandardLink()) << first.LastError();
  EXPECT_TRUE(second.AddStandardLink()) << second.LastError();
}

}  // namespace
}  // namespace vantor::test
