// A relayed match starts while every other thread of the monitor tells the tracker what it finds: the
// server monitor probes, the announcement's scan and the player's scan run, the keyboard records, and the
// owner ticks. No reader of the view may ever see half of a change; the thread sanitizer build checks
// every access on top.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "presentation/keyboard.h"
#include "match/classifier.h"
#include "match/match_fixture.h"
#include "match/match_tracker.h"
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

// What a consistent view never shows: a server to probe without its address.
std::string HalfAnUpdate(const MatchView& view) {
  if (view.probeServer && view.opponentAddress.IsNone()) return "a server to probe without an address";
  return "";
}

class MatchStartThreadsTest : public test::MatchTrackingTest {};

TEST_F(MatchStartThreadsTest, MonitorScanKeyboardAndTicksActWhileARelayedMatchStarts) {
  test::LoopbackPort server(kServer, 0);
  const uint16_t serverPort = server.Port();
  ChangeSetting(&TrackerSettings::scanServers, true);  // the announcement scans the server (on loopback)
  MatchTracker& tracker = *tracker_;

  std::atomic<bool> running{true};
  std::atomic<int> halfUpdates{0};
  std::string firstHalfUpdate;
  std::thread reader([&] {
    while (running) {
      const std::string problem = HalfAnUpdate(tracker.View());
      if (!problem.empty() && halfUpdates++ == 0) firstHalfUpdate = problem;
    }
  });
  std::jthread monitor([&tracker](std::stop_token stop) { RunServerMonitor(tracker, stop); });
  // The player asks for the feature list, then scans the server by hand.
  test::ScriptedKeys keys(std::string("hhte") + kServer + "\n");
  SetKeySource(&keys);
  std::atomic<bool> keyboardDone{false};
  std::jthread keyboard([&](std::stop_token stop) {
    ReadPlayerCommands(tracker, stop);
    keyboardDone = true;
  });

  // This thread owns the match. Pairing, then the server's groups: the match starts, is confirmed, and its
  // groups are counted, with the other threads' messages and a tick taken in between.
  for (int round = 0; round < 5; ++round) {
    Send(GameMessage(kMsgPairing), kClockSeconds, 0, kLocalAddress, kLocalPort, kServer, serverPort);
    for (int i = 0; i < 600; ++i) {
      Send(RelayedMessage(static_cast<uint8_t>(1 + i / 20)), kClockSeconds, i, kServer, serverPort, kLocalAddress,
           kLocalPort);
      tracker.TakeMessages();
      if (i % 100 == 0) tracker.Tick(platform::Now());
    }
    tracker.PublishView();
  }
  test::TakeMessagesUntil(tracker, [&] { return keyboardDone.load(); });
  keyboard.join();
  SetKeySource(nullptr);
  ServerScanGate().WaitUntilIdle();
  running = false;
  monitor.request_stop();
  monitor.join();
  reader.join();
  tracker.TakeMessages();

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
