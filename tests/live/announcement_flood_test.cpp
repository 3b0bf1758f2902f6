// Forged relayed match messages from hundreds of source ports: each announces a match, but nothing is sent
// to the server they name (neither probe nor scan), the monitor's threads and descriptors stay few, and a
// real match after it, the player's own, is scanned once and logged.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "live/live_match.h"
#include "support/namespace_capture.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

constexpr int kFloodDatagrams = 300;
constexpr int kFloodIntervalUs = 10000;  // 100 a second
constexpr uint16_t kFirstFloodPort = 20000;
// Outside the scanned range, so that the probes of the real match's server port are not counted as scans.
constexpr uint16_t kRealMatchPort = 34000;
constexpr int kPortsPerScan = 3000;
constexpr int kCountedPortsPerScan = kPortsPerScan - 1;
// One scan keeps one batch of 600 sockets open at a time; the monitor's own descriptors come on top.
constexpr int kMostDescriptors = 700;
// Main, capture, keyboard, supervisor, server monitor, one scan, and a lookup tool being started.
constexpr int kMostThreads = 10;
const std::string kNoOpenPort = "\nScanPort found no open port on  198.19.0.2";

// Entries of a /proc folder, "." and ".." aside; -1 when it cannot be read (the process has ended).
int EntriesOf(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

// Connection attempts (SYN without ACK) to the far host. The scanned range leaves out its first port, where
// the server monitor probes until a scan has found an open one.
constexpr char kAttemptsOnScannedRange[] =
    "tcp dst portrange 30001-32999 and dst host 198.19.0.2 and tcp[tcpflags] & (tcp-syn|tcp-ack) = tcp-syn";
constexpr char kAttemptsOnAnyPort[] = "tcp and dst host 198.19.0.2 and tcp[tcpflags] & (tcp-syn|tcp-ack) = tcp-syn";

// Counts the connection attempts that reach the far host and pass the filter.
class ScanAttemptCounter {
 public:
  ScanAttemptCounter(const std::string& ns, const char* filter) : capture_(ns, "far0", filter) {
    if (capture_.ok()) reader_ = std::thread([this] { Read(); });
  }
  ~ScanAttemptCounter() { Stop(); }
  ScanAttemptCounter(const ScanAttemptCounter&) = delete;
  ScanAttemptCounter& operator=(const ScanAttemptCounter&) = delete;

  bool ok() { return capture_.ok(); }
  void Stop() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
  }
  int Count() const { return count_.load(); }
  unsigned Dropped() { return capture_.Dropped(); }

 private:
  void Read() {
    while (!stop_.load())
      if (capture_.Next(50)) count_.fetch_add(1);
  }

  NamespaceCapture capture_;
  std::atomic<bool> stop_{false};
  std::atomic<int> count_{0};
  std::thread reader_;
};

// The monitor's threads and open descriptors, at their highest while it is watched.
class ProcessWatch {
 public:
  explicit ProcessWatch(pid_t pid) : folder_("/proc/" + std::to_string(pid)) {
    watcher_ = std::thread([this] {
      while (!stop_.load()) {
        mostThreads_ = std::max(mostThreads_.load(), EntriesOf(folder_ + "/task"));
        mostDescriptors_ = std::max(mostDescriptors_.load(), EntriesOf(folder_ + "/fd"));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~ProcessWatch() { Stop(); }
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;

  void Stop() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
  }
  int MostThreads() const { return mostThreads_.load(); }
  int MostDescriptors() const { return mostDescriptors_.load(); }
  int DescriptorsNow() const { return EntriesOf(folder_ + "/fd"); }

 private:
  std::string folder_;
  std::atomic<bool> stop_{false};
  std::atomic<int> mostThreads_{0};
  std::atomic<int> mostDescriptors_{0};
  std::thread watcher_;
};

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class AnnouncementFloodTest : public LiveMatchTest {};

TEST_F(AnnouncementFloodTest, ForgedAnnouncementsSendNothingToTheServerAndTheMonitorGoesOn) {
  ScanAttemptCounter attempts(net_->FarNamespace(), kAttemptsOnScannedRange);
  ScanAttemptCounter anyAttempt(net_->FarNamespace(), kAttemptsOnAnyPort);
  ASSERT_TRUE(attempts.ok());
  ASSERT_TRUE(anyAttempt.ok());
  MonitorProcess& monitor = StartMonitor(/*scan=*/true);
  const int descriptorsAtStart = EntriesOf("/proc/" + std::to_string(monitor.pid()) + "/fd");
  ProcessWatch watch(monitor.pid());

  traffic::AnnouncementFloodOptions flood;
  flood.server = {kFarHost, kFirstFloodPort};
  flood.datagrams = kFloodDatagrams;
  flood.intervalUs = kFloodIntervalUs;
  // The figures go into the test's record however it ends: they are the point of the comparison.
  std::string out;
  struct Figures {
    ScanAttemptCounter& attempts;
    ProcessWatch& watch;
    const std::string& out;
    int descriptorsAtStart;
    ~Figures() {
      watch.Stop();
      attempts.Stop();
      ::testing::Test::RecordProperty("scan_connection_attempts", attempts.Count());
      ::testing::Test::RecordProperty("capture_drops", static_cast<int>(attempts.Dropped()));
      ::testing::Test::RecordProperty("most_threads", watch.MostThreads());
      ::testing::Test::RecordProperty("most_descriptors", watch.MostDescriptors());
      ::testing::Test::RecordProperty("descriptors_at_start", descriptorsAtStart);
      ::testing::Test::RecordProperty("scan_reports", static_cast<int>(Occurrences(out, kNoOpenPort)));
    }
  } figures{attempts, watch, out, descriptorsAtStart};

  ASSERT_TRUE(far_->SendRoad(traffic::AnnouncementFlood(flood)));
  const std::string lastFloodMatch = "Opponent: 198.19.0.2:" + std::to_string(kFirstFloodPort + kFloodDatagrams - 1);
  ASSERT_TRUE(monitor.WaitForOutput(lastFloodMatch, 5000)) << monitor.Output().substr(0, 2000);
  // The server monitor would have probed twice by now, and the scan begun at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ::testing::Test::RecordProperty("connection_attempts_during_the_flood", anyAttempt.Count());
  EXPECT_EQ(anyAttempt.Count(), 0) << "a forged announcement alone makes the monitor connect to its server";
  EXPECT_EQ(monitor.Output().find(kNoOpenPort), std::string::npos);

  // A real match after the flood, from another port of the same server, begun by this machine's pairing:
  // announced, scanned once, measured, logged.
  traffic::RelayedMatchOptions pairing;
  pairing.server = {kFarHost, kRealMatchPort};
  pairing.groups = 0;
  const size_t beforeMatch = monitor.Output().size();
  ASSERT_TRUE(far_->SendRoad(traffic::RelayedMatch(pairing)));
  // The scan (one batch of 600 ports lasts under a second) holds the match's traffic back: the groups
  // follow once it has ended, as a player's line would carry them.
  ASSERT_TRUE(monitor.WaitForOutputAfter(beforeMatch, kNoOpenPort, 10000)) << monitor.Errors();
  traffic::RelayedMatchOptions match = pairing;
  match.pairing = false;
  match.groups = 27;
  match.sampleIntervalMs = 60000;  // one latency sample, so the loss reports can start
  match.latencyMs = 100;
  ASSERT_TRUE(far_->SendRoad(traffic::RelayedMatch(match)));
  ASSERT_TRUE(monitor.WaitForOutputAfter(beforeMatch, "\tMatch ends\n", kMatchEndMs))
      << monitor.Output().substr(beforeMatch);
  watch.Stop();
  attempts.Stop();
  anyAttempt.Stop();
  out = monitor.Output();

  EXPECT_EQ(Occurrences(out, "\n\n  Opponent: 198.19.0.2:"), static_cast<size_t>(kFloodDatagrams + 1))
      << "every new port still announces a match";
  EXPECT_EQ(Occurrences(out, kNoOpenPort), 1u) << "one scan";
  EXPECT_GT(attempts.Count(), 0);
  EXPECT_LE(attempts.Count(), kCountedPortsPerScan) << "dropped by the counting capture: " << attempts.Dropped();
  EXPECT_LE(watch.MostThreads(), kMostThreads);
  EXPECT_LE(watch.MostDescriptors(), kMostDescriptors);
  EXPECT_LE(watch.DescriptorsNow(), descriptorsAtStart + 2) << "the scan's sockets went back";

  const std::vector<std::string> logged = LoggedMatch();
  ASSERT_EQ(logged.size(), 14u);
  EXPECT_EQ(logged[1], "forwarded by server");
  EXPECT_EQ(logged[5], kFarHost);
}

}  // namespace
}  // namespace vantor::test
