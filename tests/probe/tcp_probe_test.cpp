// The TCP connect probe against loopback listeners and refusing ports.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "loopback_listener.h"
#include "platform/clock.h"
#include "presentation/console_presenter.h"
#include "probe/probe_problems.h"
#include "probe/tcp_probe.h"
#include "support/captured_output.h"
#include "support/fake_clock.h"

namespace vantor {
namespace {

using test::LoopbackPort;

// An accepting port answers with the connection time in whole ms, never 0, and quietly.
struct ReachableCase {
  const char* listenOn;
  const char* probeText;  // the text the monitor would hold for that server
};

void PrintTo(const ReachableCase& c, std::ostream* os) { *os << c.probeText << " to a listener on " << c.listenOn; }

class ProbeReachesListener : public ::testing::TestWithParam<ReachableCase> {};

TEST_P(ProbeReachesListener, GivesTheConnectionTime) {
  LoopbackPort server(GetParam().listenOn, 0);
  test::CapturedOutput output;
  const int latency = ProbeLatencyMs(GetParam().probeText, server.Port());
  EXPECT_GE(latency, 1);
  EXPECT_LT(latency, 900);
  EXPECT_EQ(output.Out(), "");
  EXPECT_EQ(output.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Loopback, ProbeReachesListener,
    ::testing::Values(ReachableCase{"127.0.0.1", "127.0.0.1"},
                      // 19 characters or more: taken as IPv6, so it reaches a listener that takes IPv6 only.
                      ReachableCase{"::1", "0000:0000:0000:0000:0000:0000:0000:0001"},
                      // An IPv4-mapped text of that length goes over IPv6 to the IPv4 listener.
                      ReachableCase{"127.0.0.1", "0:0:0:0:0:ffff:127.0.0.1"}));

TEST(ProbeRefused, LastsAboutOneSecondOnTheRealClock) {
  LoopbackPort refusing("127.0.0.1", 0, LoopbackPort::kRefuses);
  test::CapturedOutput output;
  const int64_t startMs = platform::MonotonicMs();
  const int latency = ProbeLatencyMs("127.0.0.1", refusing.Port());
  const int64_t elapsedMs = platform::MonotonicMs() - startMs;
  EXPECT_EQ(latency, 1000);
  EXPECT_GE(elapsedMs, 900) << "a refusal must not come back early: the monitor probes again at once";
  EXPECT_LT(elapsedMs, 2000);
  EXPECT_EQ(output.Out(), "");
  EXPECT_EQ(output.Err(), "");
}

TEST(ProbeUnanswered, GivesUpAfterTheOneSecondWait) {
  LoopbackPort silent("127.0.0.1", 0, LoopbackPort::kSilent);
  test::CapturedOutput output;
  const int64_t startMs = platform::MonotonicMs();
  const int latency = ProbeLatencyMs("127.0.0.1", silent.Port());
  const int64_t elapsedMs = platform::MonotonicMs() - startMs;
  EXPECT_EQ(latency, 1000);
  EXPECT_GE(elapsedMs, 990);
  EXPECT_LT(elapsedMs, 2000);
  EXPECT_EQ(output.Out(), "");
}

// Every failure gives 1000 and takes the rest of its second (slept on the fake clock here).
struct FailureCase {
  const char* name;
  const char* host;
  bool listenerOnIPv4Loopback;  // an accepting port the probe must not reach by accident
  const char* out;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << '"' << c.host << '"'; }

// A probe's problems shown as the monitor shows them.
void ShowProblems(const ProbeProblems& problems) {
  for (int i = 0; i < problems.count; ++i) TheConsolePresenter().On(problems.items[i]);
}

int ProbeAndShowProblems(const char* host, int port) {
  ProbeProblems problems;
  const int latency = ProbeLatencyMs(host, port, &problems);
  ShowProblems(problems);
  return latency;
}

class ProbeFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ProbeFails, ReportsOneThousandAfterTheSecond) {
  const FailureCase& c = GetParam();
  LoopbackPort listener("127.0.0.1", 0, c.listenerOnIPv4Loopback ? LoopbackPort::kAccepts : LoopbackPort::kRefuses);
  LoopbackPort refusingV6("::1", listener.Port(), LoopbackPort::kRefuses);
  test::FakeClock clock;
  test::CapturedOutput output;
  EXPECT_EQ(ProbeAndShowProblems(c.host, listener.Port()), 1000);
  EXPECT_GE(clock.SleptMs(), 900);
  EXPECT_LE(clock.SleptMs(), 1000);
  EXPECT_EQ(output.Out(), c.out);
  EXPECT_EQ(output.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeFails,
    ::testing::Values(
        FailureCase{"EmptyHost", "", true, ""},
        FailureCase{"RefusedIPv4", "127.0.0.1", false, ""},
        FailureCase{"RefusedIPv6", "0000:0000:0000:0000:0000:0000:0000:0001", false, ""},
        FailureCase{"Unconvertible", "198.19.0.300", true, "inet_pton error for 198.19.0.300\n"},
        // Three characters: converted as IPv4, which fails. The zero address it leaves would reach the
        // local listener on Linux.
        FailureCase{"ShortIPv6Loopback", "::1", true, "inet_pton error for ::1\n"},
        FailureCase{"LongUnconvertible", "not-an-address-at-all", true, "inet_pton error for not-an-address-at-all\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& failure) { return std::string(failure.param.name); });

#if !defined(_WIN32)  // descriptor limits are POSIX's: Windows has none to lower
// With every descriptor taken, the probe cannot make its socket.
TEST(ProbeWithoutSocket, ReportsTheErrorAndFailsAfterTheSecond) {
  LoopbackPort server("127.0.0.1", 0);
  test::FakeClock clock;
  test::CapturedOutput output;
  int latency = 0;
  ProbeProblems problems;
  {
    test::DescriptorLimit noneLeft(0);
    latency = ProbeLatencyMs("127.0.0.1", server.Port(), &problems);
  }
  // Shown once descriptors are back: the sanitizers' own checks need one.
  ShowProblems(problems);
  EXPECT_EQ(latency, 1000);
  EXPECT_EQ(output.Err(), "Failed to create INET socket, error 24\n");
  EXPECT_EQ(output.Out(), "");
  EXPECT_GE(clock.SleptMs(), 900);
}

TEST(ProbeWithoutSocket, ReportsTheConversionAsWell) {
  test::FakeClock clock;
  test::CapturedOutput output;
  int latency = 0;
  ProbeProblems problems;
  {
    test::DescriptorLimit noneLeft(0);
    latency = ProbeLatencyMs("198.19.0.300", 30000, &problems);
  }
  ShowProblems(problems);
  EXPECT_EQ(latency, 1000);
  EXPECT_EQ(output.Out(), "inet_pton error for 198.19.0.300\n");
  EXPECT_EQ(output.Err(), "Failed to create INET socket, error 24\n");
}
#endif

}  // namespace
}  // namespace vantor
