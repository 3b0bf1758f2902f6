// The scan gate: one scan at a time, a server left alone for the hold-off unless the player asks,
// and a bounded memory of scanned servers.
#include "probe/scan_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/fake_clock.h"

namespace vantor {
namespace {

constexpr int64_t kHoldOffMs = 5 * 60 * 1000;
constexpr char kServer[] = "198.19.0.2";
constexpr char kOtherServer[] = "198.19.0.3";

class ScanGateTest : public ::testing::Test {
 protected:
  test::FakeClock clock_;
  ScanGate gate_{kHoldOffMs, 3};
};

TEST_F(ScanGateTest, OneScanAtATimeWhateverTheAddress) {
  ASSERT_TRUE(gate_.TryStartAutomatic(kServer));
  EXPECT_STREQ(gate_.ScannedAddress(), kServer);
  for (const char* address : {kServer, kOtherServer, "198.19.0.4"}) EXPECT_FALSE(gate_.TryStartAutomatic(address));
  gate_.Finish();
  // Refused announcements left no trace: the other servers may be scanned now.
  EXPECT_TRUE(gate_.TryStartAutomatic(kOtherServer));
  gate_.Finish();
  EXPECT_EQ(gate_.RememberedCount(), 2u);
}

TEST_F(ScanGateTest, AScannedServerIsLeftAloneForTheHoldOff) {
  const struct {
    int64_t afterMs;
    bool scansAgain;
  } cases[] = {
      {0, false},
      {kHoldOffMs - 1, false},
      {kHoldOffMs, true},
      {-1000, true},  // the clock was set back: one scan more rather than none for hours
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.afterMs);
    gate_.ForgetServers();
    clock_.Set(1'700'000'000);
    ASSERT_TRUE(gate_.TryStartAutomatic(kServer));
    gate_.Finish();
    clock_.AdvanceMs(c.afterMs);
    EXPECT_EQ(gate_.TryStartAutomatic(kServer), c.scansAgain);
    if (c.scansAgain) gate_.Finish();
  }
}

TEST_F(ScanGateTest, HeldOffAnnouncementGetsTheFindingsOfTheEarlierScan) {
  std::optional<ScanFindings> earlier;
  ASSERT_TRUE(gate_.TryStartAutomatic(kServer, &earlier));
  EXPECT_FALSE(earlier);
  // While the scan runs there is nothing to take over yet.
  EXPECT_FALSE(gate_.TryStartAutomatic(kServer, &earlier));
  EXPECT_FALSE(earlier);
  gate_.RecordFindings(ScanFindings{2, 31700});
  gate_.Finish();

  EXPECT_FALSE(gate_.TryStartAutomatic(kServer, &earlier));
  ASSERT_TRUE(earlier);
  EXPECT_EQ(earlier->openCount, 2);
  EXPECT_EQ(earlier->highestOpenPort, 31700);
  // A scan that never finished (no findings recorded) leaves nothing to take over.
  ASSERT_TRUE(gate_.TryStartAutomatic(kOtherServer, &earlier));
  gate_.Finish();
  EXPECT_FALSE(gate_.TryStartAutomatic(kOtherServer, &earlier));
  EXPECT_FALSE(earlier);
}

TEST_F(ScanGateTest, ThePlayersScanIgnoresTheHoldOffAndRestartsIt) {
  ASSERT_TRUE(gate_.TryStartAutomatic(kServer));
  gate_.Finish();
  clock_.AdvanceMs(kHoldOffMs - 1000);
  gate_.StartManual(kServer);
  EXPECT_STREQ(gate_.ScannedAddress(), kServer);
  gate_.Finish();
  // The hold-off now counts from the player's scan.
  clock_.AdvanceMs(2000);
  EXPECT_FALSE(gate_.TryStartAutomatic(kServer));
  clock_.AdvanceMs(kHoldOffMs);
  EXPECT_TRUE(gate_.TryStartAutomatic(kServer));
  gate_.Finish();
}

TEST_F(ScanGateTest, ThePlayersScanWaitsForTheRunningOneAndGoesBeforeAnyAnnouncement) {
  ASSERT_TRUE(gate_.TryStartAutomatic(kServer));
  std::atomic<bool> playerScanning{false};
  std::thread player([&] {
    gate_.StartManual(kOtherServer);
    playerScanning = true;
  });
  while (gate_.PlayersWaiting() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The player's scan must not start beside the running one.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(playerScanning.load());
  gate_.Finish();
  // Between the end of one scan and the player's, no announcement slips in.
  const bool announcementStarted = gate_.TryStartAutomatic("198.19.0.4");
  player.join();
  EXPECT_FALSE(announcementStarted);
  EXPECT_TRUE(playerScanning.load());
  EXPECT_STREQ(gate_.ScannedAddress(), kOtherServer);
  EXPECT_FALSE(gate_.TryStartAutomatic("198.19.0.4"));
  gate_.Finish();
  EXPECT_TRUE(gate_.TryStartAutomatic("198.19.0.4"));
  gate_.Finish();
}

TEST_F(ScanGateTest, RemembersABoundedNumberOfServersForgettingTheOneScannedLongestAgo) {
  const char* servers[] = {"198.19.0.10", "198.19.0.11", "198.19.0.12", "198.19.0.13"};
  for (const char* server : servers) {
    ASSERT_TRUE(gate_.TryStartAutomatic(server)) << server;
    gate_.Finish();
    clock_.AdvanceMs(1000);
    EXPECT_LE(gate_.RememberedCount(), 3u);
  }
  EXPECT_EQ(gate_.RememberedCount(), 3u);
  EXPECT_TRUE(gate_.TryStartAutomatic(servers[0])) << "forgotten, so scanned again";
  gate_.Finish();
  // That scan took the place of the next oldest.
  EXPECT_TRUE(gate_.TryStartAutomatic(servers[1]));
  gate_.Finish();
  for (const char* server : {servers[0], servers[1], servers[3]}) EXPECT_FALSE(gate_.TryStartAutomatic(server));
}

// The hold-off bounds the scans of one server; a forged or real stream of new servers is bounded by the
// hour: the seventh automatic scan within an hour waits until the first is an hour old. The player's
// scans neither count nor wait.
TEST_F(ScanGateTest, AtMostSixAutomaticScansAnHourWhateverTheServers) {
  ScanGate gate(kHoldOffMs, 16);
  int started = 0;
  for (int i = 0; i < 8; ++i) {
    const std::string server = "198.19.1." + std::to_string(i + 1);
    if (gate.TryStartAutomatic(server.c_str())) {
      ++started;
      gate.Finish();
    }
    clock_.AdvanceMs(60 * 1000);
  }
  EXPECT_EQ(started, static_cast<int>(kAutomaticScansPerHour));
  gate.StartManual("198.19.2.1");
  EXPECT_STREQ(gate.ScannedAddress(), "198.19.2.1");
  gate.Finish();
  // 8 minutes in: the first scan is an hour old at 60 minutes, the second a minute later.
  clock_.AdvanceMs(kAutomaticScanPeriodMs - 8 * 60 * 1000 - 1);
  EXPECT_FALSE(gate.TryStartAutomatic("198.19.3.1"));
  clock_.AdvanceMs(1);
  EXPECT_TRUE(gate.TryStartAutomatic("198.19.3.1"));
  gate.Finish();
  EXPECT_FALSE(gate.TryStartAutomatic("198.19.3.2"));
  clock_.AdvanceMs(60 * 1000);
  EXPECT_TRUE(gate.TryStartAutomatic("198.19.3.2"));
  gate.Finish();
}

TEST_F(ScanGateTest, AddressesTooLongToRememberAreNotScannedAutomatically) {
  const std::string tooLong(kScanAddressSize, '1');
  EXPECT_FALSE(gate_.TryStartAutomatic(tooLong.c_str()));
  EXPECT_FALSE(gate_.TryStartAutomatic(nullptr));
  // The player may still ask; the gate keeps no text and remembers nothing for it.
  gate_.StartManual(tooLong.c_str());
  EXPECT_STREQ(gate_.ScannedAddress(), "");
  gate_.Finish();
  EXPECT_EQ(gate_.RememberedCount(), 0u);
}

}  // namespace
}  // namespace vantor
