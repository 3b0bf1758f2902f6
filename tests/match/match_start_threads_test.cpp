// A relayed match starts while every other thread of the monitor acts on the session: the server monitor
// probes, the announcement's scan and the player's scan run, the keyboard records, the supervisor ticks.
// No reader may ever see half of a change; the thread sanitizer build checks every access on top.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "presentation/keyboard.h"
#include "match/classifier.h"
#include "match/match_fixture.h"
#include "match/match_session.h"
#include "match/server_monitor.h"
#include "match/supervisor.h"
#include "platform/clock.h"
#include "probe/latency_window.h"
#include "probe/loopback_listener.h"
#include "probe/scan_gate.h"
#include "support/scripted_keys.h"
#include "support/session_state.h"

namespace vantor {
namespace {

using test::GameMessage;
using test::kClockSeconds;
using test::kLocalAddress;
using test::kLocalPort;
using test::RelayedMessage;
using test::Send;

constexpr char kServer[] = "127.0.0.1";

// What a consistent session never shows: a match under way without its address, or a probe window
// counted past its end or with a sum its count cannot have.
std::string HalfAnUpdate(const MatchState& s) {
  if (MessagesFlowing(s) && s.opponentAddress[0] == '\0') return "a started match without an address";
  if (s.probesInWindow > kProbesPerWindow) return "a probe window past its end";
  if (s.probeSumMs < static_cast<int64_t>(s.probesInWindow)) return "a window sum below its count";
  return "";
}

class MatchStartThreadsTest : public test::MatchTrackingTest {};

TEST_F(MatchStartThreadsTest, MonitorScanKeyboardAndSupervisorActWhileARelayedMatchStarts) {
  test::LoopbackPort server(kServer, 0);
  const uint16_t serverPort = server.Port();
  Session().settings.scanServers = true;  // the announcement scans the server (on loopback)

  std::atomic<bool> running{true};
  std::atomic<int> halfUpdates{0};
  std::string firstHalfUpdate;
  std::thread reader([&] {
    while (running) {
      const std::string problem = HalfAnUpdate(Snap());
      if (!problem.empty() && halfUpdates++ == 0) firstHalfUpdate = problem;
    }
  });
  std::jthread monitor([](std::stop_token stop) { RunServerMonitor(stop); });
  std::thread supervisor([&] {
    while (running) SupervisorTick(platform::Now());
  });
  // The player asks for the feature list, then scans the server by hand.
  test::ScriptedKeys keys(std::string("hhte") + kServer + "\n");
  SetKeySource(&keys);
  std::jthread keyboard([](std::stop_token stop) { ReadPlayerCommands(stop); });

  // Pairing, then the server's groups: the match starts, is confirmed, and its groups are counted.
  for (int round = 0; round < 5; ++round) {
    Send(GameMessage(kMsgPairing), kClockSeconds, 0, kLocalAddress, kLocalPort, kServer, serverPort);
    for (int i = 0; i < 600; ++i)
      Send(RelayedMessage(static_cast<uint8_t>(1 + i / 20)), kClockSeconds, i, kServer, serverPort, kLocalAddress,
           kLocalPort);
  }

  keyboard.join();
  SetKeySource(nullptr);
  ServerScanGate().WaitUntilIdle();
  running = false;
  monitor.request_stop();
  monitor.join();
  supervisor.join();
  reader.join();

  EXPECT_EQ(halfUpdates.load(), 0) << firstHalfUpdate;
  const std::string out = Out();
  EXPECT_NE(out.find("This match is forwarded by server"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string("debug func ") + kServer), std::string::npos) << out;
  EXPECT_TRUE(out.find(std::string("Server ") + kServer + " is holding") != std::string::npos ||
              out.find(std::string("ScanPort found no open port on  ") + kServer) != std::string::npos)
      << out;
}

}  // namespace
}  // namespace vantor
