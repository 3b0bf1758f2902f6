// A whole monitor in one test process: capture on a private namespace's loopback, tracker, keyboard and
// probe, started and stopped again and again.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/capture_loop.h"
#include "app/monitor_threads.h"
#include "app/startup.h"
#include "match/classifier.h"
#include "net/local_addresses.h"
#include "probe/private_network.h"
#include "support/captured_output.h"
#include "support/session_reset.h"

namespace vantor {
namespace {

// The player's pairing request to a relay server, sent on the namespace's loopback: the monitor
// announces a relayed match.
void SendPairing() {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(s, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_port = htons(40000);
  inet_pton(AF_INET, "127.0.0.1", &from.sin_addr);
  ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
  sockaddr_in to = from;
  to.sin_port = htons(30001);
  inet_pton(AF_INET, "127.0.0.2", &to.sin_addr);
  unsigned char pairing[24] = {static_cast<unsigned char>(kMsgPairing >> 8), static_cast<unsigned char>(kMsgPairing)};
  EXPECT_EQ(sendto(s, pairing, sizeof pairing, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(sizeof pairing));
  close(s);
}

// Capture, tracker, keyboard and probe, started and stopped three times in one process: each run
// recognises a match from a captured datagram, the probe's failures reach the tracker, and a stop request
// ends every thread (the thread sanitizer build checks the hand-overs on top).
TEST(WholeMonitor, RunsAndStopsAgainInTheSameProcess) {
  test::PrivateNetwork network;
  if (!network.Ready()) GTEST_SKIP() << network.Problem();
  setenv("LANG", "C", 1);
  test::ResetMatchSession();
  AddLocalAddress("127.0.0.1");
  test::CapturedOutput output;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* capture = nullptr;
    network.Run([&] { capture = OpenAdapter("lo", error); });
    ASSERT_NE(capture, nullptr) << error;
    output.Clear();
    {
      RecordOutput records;
      test::UseTestPresenters(records);
      MatchTracker tracker(records, TrackerSettings{.scanServers = false});
      MonitorThreads threads;
      threads.Start(tracker);
      std::atomic<int> end{-1};
      std::jthread owner([&](std::stop_token stop) { end = static_cast<int>(RunCaptureLoop(capture, "lo", tracker, stop)); });
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      bool announced = false;
      while (!announced && std::chrono::steady_clock::now() < deadline) {
        network.Run(SendPairing);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        announced = output.Out().find("This match is forwarded by server") != std::string::npos;
      }
      EXPECT_TRUE(announced) << output.Out();
      owner.request_stop();
      owner.join();
      threads.StopAndWait();
      EXPECT_EQ(end.load(), static_cast<int>(CaptureLoopEnd::kStopRequested));
      EXPECT_NE(tracker.OnStation([](MatchState& s, MatchContext&) { return s.mode; }), kModeNone) << "the match is the tracker's until the monitor ends it";
    }
    pcap_close(capture);
  }
  test::ResetMatchSession();
}

}  // namespace
}  // namespace vantor
