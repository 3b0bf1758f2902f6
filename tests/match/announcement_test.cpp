// The match announcement: address brackets, time line, mode lines, the server monitor's gate, the scan.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "match/announcement.h"
#include "match/match_session.h"
#include "match_fixture.h"

namespace vantor {
namespace {

using test::AnnouncementText;
using test::kLocalAddress;
using test::kPeerModeLine;
using test::kRelayedModeLine;

std::atomic<int> g_scansStarted{0};

void* CountScanStart(void*) {
  g_scansStarted.fetch_add(1);
  return nullptr;
}

// Waits (in real time, bounded) until the detached scan thread has run.
bool ScanStartedWithin(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (g_scansStarted.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return g_scansStarted.load() > 0;
}

class AnnouncementTest : public test::MatchTrackingTest {
 protected:
  void SetUp() override {
    MatchTrackingTest::SetUp();
    g_scansStarted = 0;
    SetScanThreadEntry(CountScanStart);
  }
  // The session as the callers leave it just before they announce.
  static void Prepare(int mode, uint16_t opponentPort, uint16_t localPort) {
    MatchInit(mode);
    g_nServerPort = opponentPort;
    g_nLocalPort = localPort;
  }
};

TEST_F(AnnouncementTest, BracketsBothAddressesOnlyWhenTheOpponentTextIsLongerThan17) {
  const struct {
    const char* opponent;
    const char* local;
    const char* addressLine;
  } cases[] = {
      {"2001:db8::1:2:3:4", "2001:db8::99",
       "\n\n  Opponent: 2001:db8::1:2:3:4:3658 Local 2001:db8::99:50000,  \t/"},  // 17 characters
      {"2001:db8::1:2:3:45", "2001:db8::99",
       "\n\n  Opponent: [2001:db8::1:2:3:45]:3658 Local [2001:db8::99]:50000,  \t/"},  // 18 characters
      {"198.19.100.200", kLocalAddress, "\n\n  Opponent: 198.19.100.200:3658 Local 198.18.7.1:50000,  \t/"},
  };
  for (const auto& c : cases) {
    ClearOut();
    Prepare(kModePeerToPeer, 3658, 50000);
    checkandprintiparea(c.opponent, c.local);
    EXPECT_EQ(Out(), std::string(c.addressLine) + "\n2023/11/14 22:13:20\t" + kPeerModeLine) << c.opponent;
  }
}

TEST_F(AnnouncementTest, PeerToPeerStartsNoScanAndKeepsTheMonitorShut) {
  g_bScanServer = 1;
  Prepare(kModePeerToPeer, 40001, 40000);
  checkandprintiparea("198.19.0.2", kLocalAddress);
  EXPECT_EQ(Out(), AnnouncementText(kPeerModeLine));
  EXPECT_EQ(g_ServerInfoPrinted, 0);
  EXPECT_FALSE(ScanStartedWithin(std::chrono::milliseconds(50)));
  char area[kAreaNameSize];
  g_sAreaName.CopyTo(area, sizeof area);
  EXPECT_STREQ(area, "/");
}

TEST_F(AnnouncementTest, RelayedMatchOpensTheMonitorAndScansOnlyWhenScanningIsOn) {
  for (int scan : {0, 1}) {
    ClearOut();
    g_scansStarted = 0;
    g_bScanServer = scan;
    Prepare(kModeRelayed, 40001, 40000);
    checkandprintiparea("198.19.0.2", kLocalAddress);
    EXPECT_EQ(Out(), AnnouncementText(kRelayedModeLine)) << scan;
    EXPECT_EQ(g_ServerInfoPrinted, 1) << scan;
    EXPECT_EQ(ScanStartedWithin(std::chrono::milliseconds(scan == 1 ? 2000 : 50)), scan == 1) << scan;
  }
}

TEST_F(AnnouncementTest, OtherModesPrintNoModeLine) {
  for (int mode : {kModeNone, kModeBadServer}) {
    ClearOut();
    g_bScanServer = 1;
    Prepare(mode, 40001, 40000);
    checkandprintiparea("198.19.0.2", kLocalAddress);
    EXPECT_EQ(Out(), AnnouncementText("")) << mode;
    EXPECT_EQ(g_ServerInfoPrinted, 0) << mode;
  }
  EXPECT_FALSE(ScanStartedWithin(std::chrono::milliseconds(50)));
}

TEST_F(AnnouncementTest, ShowsTheMomentOfRecognitionNotTheCaptureTime) {
  // A pairing message captured an hour before the clock's time: the announcement shows the clock.
  test::FromLocal(test::GameMessage(0xE660), test::kClockSeconds - 3600, 0);
  EXPECT_EQ(Out(), "\a" + AnnouncementText(kRelayedModeLine));
}

}  // namespace
}  // namespace vantor
