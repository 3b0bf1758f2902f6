// An output that falls behind stalls nothing else: a flood of forged match starts during a real match, an
// event reader that has stopped, a console nobody reads and lookup tools that hang leave the capture, the
// match log and Ctrl-C as they are.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/options.h"
#include "live/live_match.h"
#include "support/capture_file.h"
#include "traffic/game_traffic.h"

namespace vantor::test {

namespace {

using Reader = MonitorOptions::OutputReader;
using Clock = std::chrono::steady_clock;

constexpr int64_t kUsPerMs = 1000;
constexpr int kFloodDatagrams = 100;
constexpr uint16_t kFirstForgedPort = 50000;
// The end's deadline is three seconds; two more for the program's own exit under a sanitizer.
constexpr int kEndWithinDeadlineMs = 5000;

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Peer-to-peer start responses (0x090B) from other ports of the far host, 10 ms apart: each one, from
// anyone, starts and announces a match with its bells.
traffic::Road ForgedStarts() {
  traffic::Road road;
  for (int i = 0; i < kFloodDatagrams; ++i)
    road.push_back({static_cast<int64_t>(i) * 10 * kUsPerMs, {kFarHost, static_cast<uint16_t>(kFirstForgedPort + i)},
                    {kMonitorAddress, 40000}, traffic::RequestMessage(kMsgPeerStart, 0x000900 + static_cast<uint32_t>(i))});
  return road;
}

// Relayed match messages from count senders of their own, 50 ms apart: each address is new to the lookup
// tools.
traffic::Road AnnouncementsFromManyAddresses(int count) {
  traffic::Road road;
  for (int i = 0; i < count; ++i)
    road.push_back({static_cast<int64_t>(i) * 50 * kUsPerMs,
                    {"198.19.1." + std::to_string(i + 1), static_cast<uint16_t>(20000 + i)},
                    {kMonitorAddress, 40000}, traffic::RelayedMatchMessage(1)});
  return road;
}

// The monitor writes to standard error here: the outputs' notices go there.
class StalledOutputTest : public LiveMatchTest {
 protected:
  void SetUp() override {
    LiveMatchTest::SetUp();
    errorsExpected_ = true;
  }

  // Ctrl-C; the monitor's status and how long it took to end.
  std::pair<std::optional<int>, Clock::duration> Interrupt(MonitorProcess& monitor, int limitMs) {
    const Clock::time_point sent = Clock::now();
    EXPECT_TRUE(monitor.Signal(SIGINT));
    const std::optional<int> status = monitor.WaitForExit(limitMs);
    return {status, Clock::now() - sent};
  }
};

// 100 forged start responses (about 6 KB) during a real match used to leave most of their announcements
// unshown for over a minute: the console slept each one's bells (0.8 s) on the one output thread, and Ctrl-C
// waited for all of it. The console keeps up now, only the newest match's bells ring, the real match is
// logged, and Ctrl-C ends the monitor within two seconds.
TEST_F(StalledOutputTest, AFloodOfForgedMatchStartsDuringARealMatchHoldsNothingUp) {
  MonitorProcess& monitor = StartMonitor(/*scan=*/false);
  traffic::Road road = LongPeerMatch(1000);
  traffic::Merge(road, ForgedStarts(), 3000 * kUsPerMs);
  ASSERT_TRUE(far_->SendRoad(road));
  // The flood ended nine seconds ago: every announcement is on the console by now.
  EXPECT_EQ(Occurrences(monitor.Output(), "\n\n  Opponent: 198.19.0.2:500"), static_cast<size_t>(kFloodDatagrams))
      << monitor.Output().substr(0, 3000);
  // The real match goes on after the flood, picked up again from its next message, and qualifies.
  EXPECT_NE(monitor.Output().rfind("\n\n  Opponent: 198.19.0.2:40001"), std::string::npos);

  const auto [status, took] = Interrupt(monitor, 5000);
  EXPECT_EQ(status, 0) << monitor.Errors();
  EXPECT_LT(took, std::chrono::seconds(2));
  const std::vector<std::string> logged = LoggedMatch();
  ASSERT_EQ(logged.size(), 14u);
  EXPECT_EQ(logged[1], "peer-peer match");
  EXPECT_EQ(logged[5], kFarHost);
}

// A reader that stops reading (`--json - | sleep 100000`; standard output a pipe nobody reads), or a console
// nobody reads: that output's lane is stuck in a write. The match log gets its line when the match ends as
// ever, the capture goes on, and Ctrl-C ends the monitor within its deadline, with status 3: an output is
// not whole. The output used to block on it, then the capture on the output, and Ctrl-C on both.
TEST_F(StalledOutputTest, AnOutputNobodyReadsHoldsUpNoOtherAndNotTheEnd) {
  // The event stream: a latency sample every 5 ms, 200 events a second, fills the pipe's 64 KiB within
  // seconds. The console: 600 announcements of forged relayed matches before the match fill it.
  traffic::AnnouncementFloodOptions flood;
  flood.server = {kFarHost, 20000};
  flood.datagrams = 600;
  flood.intervalUs = 1000;
  traffic::Road consoleFiller = traffic::AnnouncementFlood(flood);
  traffic::Merge(consoleFiller, LongPeerMatch(1000), 1000 * kUsPerMs);
  const struct {
    const char* what;
    std::vector<std::string> args;
    traffic::Road road;
  } cases[] = {
      {"the event stream", {"--json", "-"}, LongPeerMatch(5)},
      {"the console", {}, consoleFiller},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MonitorProcess& monitor = LaunchMonitor(/*scan=*/false, c.args, {Reader::kStopped, 0, ""});
    // Listening by then (the console's own line goes into the pipe nobody reads).
    std::this_thread::sleep_for(std::chrono::milliseconds(kMonitorStartMs / 4));
    ASSERT_TRUE(far_->SendRoad(c.road));
    // Five seconds of silence end the match: its line comes, whatever the stuck output holds.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kMatchEndMs);
    while (!std::filesystem::exists(LogPath()) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<std::string> logged = LoggedMatch();
    ASSERT_EQ(logged.size(), 14u);
    EXPECT_EQ(logged[5], kFarHost);
    if (!c.args.empty()) {
      EXPECT_NE(monitor.Errors().find("The output fell behind: "), std::string::npos) << monitor.Errors();
    }

    const auto [status, took] = Interrupt(monitor, kEndWithinDeadlineMs + 2000);
    EXPECT_EQ(status, kExitOutputIncomplete) << monitor.Errors();
    EXPECT_LT(took, std::chrono::milliseconds(kEndWithinDeadlineMs));
    EXPECT_EQ(ReadLines(LogPath()).size(), 2u) << "the match is logged once";
    RemoveMonitor();
  }
}

// Lookup tools that hang (each is ended after three seconds) for 30 announcements from new addresses used to
// hold every output for a minute and a half: the lookups ran one after another on the one output thread.
// An announcement whose match a newer one has replaced is shown with what is known at once; the real match
// after them is shown, measured and logged in time, and Ctrl-C ends the monitor at once.
TEST_F(StalledOutputTest, LookupToolsThatHangHoldUpOnlyTheNewestAnnouncement) {
  MonitorProcess& monitor = LaunchMonitor(/*scan=*/false, {}, {Reader::kWhole, 0, "#!/bin/sh\nexec sleep 10\n"});
  ASSERT_TRUE(monitor.WaitForOutput(" Listening on (mon0) /////", kMonitorStartMs)) << monitor.Errors();
  traffic::Road road = AnnouncementsFromManyAddresses(30);
  traffic::Merge(road, PeerMatchUpTo(2999), 2000 * kUsPerMs);
  ASSERT_TRUE(far_->SendRoad(road));
  // The real match's own lookup hangs too: three seconds, after the road's last datagram at 7 s.
  ASSERT_TRUE(monitor.WaitForOutput("ms, Lose:", 8000)) << monitor.Output().substr(0, 3000);
  EXPECT_EQ(Occurrences(monitor.Output(), "\n\n  Opponent: 198.19.1."), 30u);

  const auto [status, took] = Interrupt(monitor, kEndWithinDeadlineMs + 2000);
  EXPECT_EQ(status, 0) << monitor.Errors();
  EXPECT_LT(took, std::chrono::seconds(2));
  const std::vector<std::string> logged = LoggedMatch();
  ASSERT_EQ(logged.size(), 14u);
  EXPECT_EQ(logged[5], kFarHost);
}

}  // namespace
}  // namespace vantor::test
