// Standard output that breaks under a live monitor: a reader that quits (`--json - | head -c 300`) ends it in
// order with the match in progress logged, and a monitor started without standard output captures on
// without its text going anywhere else.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/options.h"
#include "live/live_match.h"
#include "support/capture_file.h"
#include "support/namespace_capture.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

using Reader = MonitorOptions::OutputReader;

// The orderly end after the reader has gone, however the output thread and the capture stand.
constexpr int kEndMs = 3000;
const std::string kListening = " Listening on (mon0) /////";

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The monitor writes to standard error here (the console's lines with --json -, what failed).
class BrokenOutputTest : public LiveMatchTest {
 protected:
  void SetUp() override {
    LiveMatchTest::SetUp();
    errorsExpected_ = true;
  }
  MonitorProcess& Start(std::vector<std::string> args, Reader reader, size_t readLimit = 0) {
    return LaunchMonitor(/*scan=*/false, std::move(args), {reader, readLimit, ""});
  }
};

// The reader of the event stream quits once the match has qualified for the log, while the match goes on:
// the next event finds the pipe without a reader. SIGPIPE used to end the monitor there (status 141, no
// line in matchlog.csv, the recording empty).
TEST_F(BrokenOutputTest, AReaderThatQuitsEndsTheMonitorInOrderWithTheMatchLogged) {
  MonitorProcess& monitor = Start({"--json", "-"}, Reader::kWhole);
  ASSERT_TRUE(monitor.WaitForErrors(kListening, kMonitorStartMs)) << monitor.Errors();
  bool sent = false;
  std::jthread sender([&] { sent = far_->SendRoad(LongPeerMatch(1000)); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  while (Occurrences(monitor.Output(), "\"type\":\"loss_report\"") < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const size_t reports = Occurrences(monitor.Output(), "\"type\":\"loss_report\"");
  monitor.StopReadingOutput();
  ASSERT_EQ(reports, 2u) << monitor.Output();

  // The next latency sample (within a second) finds no reader; the match is still on for four seconds more.
  EXPECT_EQ(monitor.WaitForExit(1000 + kEndMs), kExitOutputIncomplete) << monitor.Errors();
  sender.join();
  EXPECT_TRUE(sent);
  EXPECT_NE(monitor.Errors().find("The event file standard output was not written whole: Broken pipe"),
            std::string::npos)
      << monitor.Errors();
  const std::vector<std::string> logged = LoggedMatch();
  ASSERT_EQ(logged.size(), 14u);
  EXPECT_EQ(logged[1], "peer-peer match");
  EXPECT_EQ(logged[5], kFarHost);
}

// `| head -c 300`: the reader quits inside the first events, long before the match qualifies.
TEST_F(BrokenOutputTest, AReaderThatQuitsAtOnceEndsTheMonitorInOrder) {
  MonitorProcess& monitor = Start({"--json", "-", "--log", "evening.csv"}, Reader::kQuitsAfterLimit, 300);
  ASSERT_TRUE(monitor.WaitForErrors(kListening, kMonitorStartMs)) << monitor.Errors();
  ASSERT_TRUE(far_->SendRoad(LongPeerMatch(1000)));
  EXPECT_EQ(monitor.WaitForExit(3000 + kEndMs), kExitOutputIncomplete) << monitor.Errors();
  EXPECT_EQ(monitor.Output().size(), 300u);
  EXPECT_FALSE(std::filesystem::exists(FileIn(dir_, "evening.csv"))) << "a match of a second is not logged";
}

// Started with standard output closed (`>&-`), the next descriptor the monitor opened took its number: the
// console's text went wherever that one led, a capture socket among them. /dev/null takes its place now:
// nothing of the text leaves the adapter, the match is logged, and Ctrl-C ends the monitor as ever.
TEST_F(BrokenOutputTest, WithoutStandardOutputTheMonitorCapturesAndLogsAndItsTextStaysHome) {
  NamespaceCapture arriving(net_->FarNamespace(), "far0", "not udp");
  ASSERT_TRUE(arriving.ok());
  MonitorProcess& monitor = Start({}, Reader::kClosed);
  // Nothing shows when it listens: it has had time to print its banner.
  std::this_thread::sleep_for(std::chrono::milliseconds(kMonitorStartMs / 4));
  // Standard output's number belongs to nothing of the monitor's own: before, it was free for whatever the
  // monitor opened next (the capture library's wake-up descriptor took it at the start).
  std::error_code error;
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(monitor.pid()) + "/fd/1", error).string(),
            "/dev/null")
      << error.message();
  ASSERT_TRUE(far_->SendRoad(PeerMatchUpTo(2999)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMatchEndMs);
  while (!std::filesystem::exists(LogPath()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(monitor.Signal(SIGINT));
  EXPECT_EQ(monitor.WaitForExit(kEndMs), 0) << monitor.Errors();
  EXPECT_EQ(monitor.Errors(), "");
  const std::vector<std::string> logged = LoggedMatch();
  ASSERT_EQ(logged.size(), 14u);
  EXPECT_EQ(logged[5], kFarHost);

  std::string sent;
  while (std::optional<std::vector<uint8_t>> frame = arriving.Next(100)) sent.append(frame->begin(), frame->end());
  for (const char* text : {"Listening on", "Opponent:", "Match ends", "only one active adapter"})
    EXPECT_EQ(sent.find(text), std::string::npos) << "the console's text left the adapter: " << text;
}

// --json - with standard output closed has nowhere to write the events: start-up says so.
TEST_F(BrokenOutputTest, EventsForAStandardOutputThatIsClosedEndStartUp) {
  MonitorProcess& monitor = Start({"--json", "-"}, Reader::kClosed);
  EXPECT_EQ(monitor.WaitForExit(kMonitorStartMs), 2) << monitor.Errors();
  EXPECT_NE(monitor.Errors().find("Unable to write the events to -: standard output is closed"), std::string::npos)
      << monitor.Errors();
}

}  // namespace
}  // namespace vantor::test
