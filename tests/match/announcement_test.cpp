// The match announcement: address brackets, time line, mode lines, the server monitor's gate, the scan.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "match/announcement.h"
#include "match/classifier.h"
#include "match/match_tracker.h"
#include "match_fixture.h"
#include "match/match_end.h"
#include "match/match_progress.h"
#include "probe/scan_gate.h"
#include "support/record_collector.h"
#include "support/session_state.h"

namespace vantor {
namespace {

using test::AnnouncementText;
using test::kLocalAddress;
using test::kPeerModeLine;
using test::kRelayedModeLine;

std::atomic<int> scansStarted{0};

void CountScanStart(MatchTracker&, const StationRef&, const char*, const std::stop_token&) { scansStarted.fetch_add(1); }

// Waits (in real time, bounded) until the scan thread has run.
bool ScanStartedWithin(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (scansStarted.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return scansStarted.load() > 0;
}

class AnnouncementTest : public test::MatchTrackingTest {
 protected:
  void SetUp() override {
    MatchTrackingTest::SetUp();
    scansStarted = 0;
    tracker_->SetAnnouncedScanBodyForTests(CountScanStart);
  }
  // Ends the open match as a newer one would end it: its end carries what its announcement found.
  static void EndOpenMatch() {
    MessagesArrive(KeysMatch());
    ReportUnloggedEnd(test::CurrentTracker(), UnloggedReason::kReplacedByNewMatch);
  }
  // The session as the callers leave it just before they announce.
  static void Prepare(int mode, uint16_t opponentPort, uint16_t localPort) {
    NewMatch(mode);
    SetState(&MatchState::opponentPort, opponentPort);
    SetState(&MatchState::localPort, localPort);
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
    AnnounceOpponent(test::CurrentTracker(), Address::FromText(c.opponent), Address::FromText(c.local));
    EXPECT_EQ(Out(), std::string(c.addressLine) + "\n2023/11/14 22:13:20\t" + kPeerModeLine) << c.opponent;
  }
}

TEST_F(AnnouncementTest, PeerToPeerStartsNoScanAndKeepsTheMonitorShut) {
  ChangeSetting(&TrackerSettings::scanServers, true);
  Prepare(kModePeerToPeer, 40001, 40000);
  AnnounceOpponent(test::CurrentTracker(), Address::FromText("198.19.0.2"), Address::FromText(kLocalAddress));
  EXPECT_EQ(Out(), AnnouncementText(kPeerModeLine));
  EXPECT_FALSE(Snap().probeServer);
  EXPECT_FALSE(ScanStartedWithin(std::chrono::milliseconds(50)));
  test::MatchEndCollector ends;
  ends.Install();
  EndOpenMatch();
  ASSERT_EQ(ends.Ends().size(), 1u);
  EXPECT_STREQ(ends.Ends()[0].area, "/");
}

TEST_F(AnnouncementTest, RelayedMatchOpensTheMonitorAndScansOnlyWhenScanningIsOn) {
  for (int scan : {0, 1}) {
    ClearOut();
    scansStarted = 0;
    ChangeSetting(&TrackerSettings::scanServers, scan != 0);
    Prepare(kModeRelayed, 40001, 40000);
    // As the player's pairing leaves it: this machine has sent to the server.
    SetState(&MatchState::sentToServer, true);
    AnnounceOpponent(test::CurrentTracker(), Address::FromText("198.19.0.2"), Address::FromText(kLocalAddress));
    EXPECT_EQ(Out(), AnnouncementText(kRelayedModeLine)) << scan;
    EXPECT_TRUE(Snap().probeServer) << scan;
    EXPECT_EQ(ScanStartedWithin(std::chrono::milliseconds(scan == 1 ? 2000 : 50)), scan == 1) << scan;
  }
}

// Whether the server monitor probes, as the owner's view tells it.
bool ProbeOpen() {
  test::CurrentTracker().PublishView();
  return test::CurrentTracker().View().probeServer;
}

// A relayed match message anyone can forge names the server: until this machine sends the server a game
// datagram of its own, nothing is sent there, neither the scan nor the per-second probe.
TEST_F(AnnouncementTest, TheServerIsScannedAndProbedOnlyOnceThisMachineSendsToIt) {
  ChangeSetting(&TrackerSettings::scanServers, true);
  test::Send(test::RelayedMessage(1), test::kClockSeconds, 0, "198.19.0.2", 20000, kLocalAddress, test::kLocalPort);
  ASSERT_EQ(Snap().opponentPort, 20000) << "the forged message announced a match";
  EXPECT_FALSE(ProbeOpen());
  // The player's datagrams to other addresses, and other machines' to the server, change nothing.
  test::Send(test::RelayedMessage(1), test::kClockSeconds, 0, kLocalAddress, test::kLocalPort, "198.19.0.3", 20000);
  test::Send(test::GameMessage(kMsgRequestKeep, 1), test::kClockSeconds, 0, "198.19.0.4", 40000, "198.19.0.2", 20000);
  EXPECT_FALSE(ScanStartedWithin(std::chrono::milliseconds(50)));
  EXPECT_FALSE(ProbeOpen());

  test::Send(test::GameMessage(kMsgRequestKeep, 1), test::kClockSeconds, 0, kLocalAddress, test::kLocalPort,
             "198.19.0.2", 20000);
  EXPECT_TRUE(ScanStartedWithin(std::chrono::milliseconds(2000)));
  EXPECT_TRUE(ProbeOpen());
  EXPECT_EQ(Snap().opponentPort, 20000) << "the same match goes on";
  test::CurrentTracker().AnnouncedScan().StopAndWait();
  ServerScanGate().WaitUntilIdle();
  // Once a match: the player's next datagrams start no second scan.
  test::Send(test::GameMessage(kMsgRequestKeep, 2), test::kClockSeconds, 0, kLocalAddress, test::kLocalPort,
             "198.19.0.2", 20000);
  EXPECT_EQ(scansStarted.load(), 1);
}

TEST_F(AnnouncementTest, OtherModesPrintNoModeLine) {
  for (int mode : {kModeNone, kModeBadServer}) {
    ClearOut();
    ChangeSetting(&TrackerSettings::scanServers, true);
    Prepare(mode, 40001, 40000);
    AnnounceOpponent(test::CurrentTracker(), Address::FromText("198.19.0.2"), Address::FromText(kLocalAddress));
    EXPECT_EQ(Out(), AnnouncementText("")) << mode;
    EXPECT_FALSE(Snap().probeServer) << mode;
  }
  EXPECT_FALSE(ScanStartedWithin(std::chrono::milliseconds(50)));
}

// A scan that runs until the test lets it end, and records what a scan of two matches finds.
std::atomic<bool> scanMayEnd{true};

void SlowScanFindingTwoMatches(MatchTracker&, const StationRef&, const char*, const std::stop_token&) {
  scansStarted.fetch_add(1);
  while (!scanMayEnd.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ServerScanGate().RecordFindings(ScanFindings{2, 31700});
}

class ScanGateAnnouncementTest : public AnnouncementTest {
 protected:
  void SetUp() override {
    AnnouncementTest::SetUp();
    ChangeSetting(&TrackerSettings::scanServers, true);
    scanMayEnd = false;
    tracker_->SetAnnouncedScanBodyForTests(SlowScanFindingTwoMatches);
  }
  void TearDown() override {
    scanMayEnd = true;
    AnnouncementTest::TearDown();
  }
  // A forged relayed match message from a new port of the sender: each one announces a match.
  static void RelayedFrom(const char* sender, uint16_t port) {
    test::Send(test::RelayedMessage(1), test::kClockSeconds, 0, sender, port, kLocalAddress, test::kLocalPort);
  }
  // The same, and this machine's answer to the sender: the match's server is the player's.
  static void AnsweredFrom(const char* sender, uint16_t port) {
    RelayedFrom(sender, port);
    test::Send(test::RelayedMessage(1), test::kClockSeconds, 0, kLocalAddress, test::kLocalPort, sender, port);
  }
};

TEST_F(ScanGateAnnouncementTest, AFloodOfAnnouncementsFromManyPortsAndAddressesStartsOneScan) {
  // Forged alone, they start none.
  for (int i = 0; i < 300; ++i) RelayedFrom(i % 3 == 0 ? "198.19.0.3" : "198.19.0.2", static_cast<uint16_t>(20000 + i));
  EXPECT_FALSE(ScanStartedWithin(std::chrono::milliseconds(50)));
  // Even with the player's datagrams to each server, one scan runs at a time.
  for (int i = 0; i < 300; ++i)
    AnsweredFrom(i % 3 == 0 ? "198.19.0.3" : "198.19.0.2", static_cast<uint16_t>(21000 + i));
  ASSERT_TRUE(ScanStartedWithin(std::chrono::milliseconds(2000)));
  scanMayEnd = true;
  ServerScanGate().WaitUntilIdle();
  EXPECT_EQ(scansStarted.load(), 1);
  EXPECT_EQ(Snap().opponentPort, 21299) << "every new port still restarts the match";
}

// However many of the player's matches go to new servers, the automatic scans of an hour stay few.
TEST_F(ScanGateAnnouncementTest, AtMostSixAutomaticScansAnHour) {
  scanMayEnd = true;
  for (int i = 0; i < 10; ++i) {
    AnsweredFrom(("198.19.1." + std::to_string(i + 1)).c_str(), static_cast<uint16_t>(20000 + i));
    test::CurrentTracker().AnnouncedScan().StopAndWait();
    ServerScanGate().WaitUntilIdle();
    clock_.AdvanceMs(60 * 1000);
  }
  EXPECT_EQ(scansStarted.load(), static_cast<int>(kAutomaticScansPerHour));
  // An hour after the first, the next may start.
  clock_.AdvanceMs(kAutomaticScanPeriodMs - 10 * 60 * 1000);
  AnsweredFrom("198.19.2.1", 20100);
  test::CurrentTracker().AnnouncedScan().StopAndWait();
  EXPECT_EQ(scansStarted.load(), static_cast<int>(kAutomaticScansPerHour) + 1);
}

TEST_F(ScanGateAnnouncementTest, AServerScannedLatelyIsNotScannedAgainButKeepsItsFindings) {
  AnsweredFrom("198.19.0.2", 20000);
  ASSERT_TRUE(ScanStartedWithin(std::chrono::milliseconds(2000)));
  scanMayEnd = true;
  ServerScanGate().WaitUntilIdle();

  clock_.AdvanceMs(kRescanHoldOffMs - 1000);
  AnsweredFrom("198.19.0.2", 20001);
  EXPECT_EQ(Snap().opponentPort, 20001);
  EXPECT_EQ(Snap().probePort, 31700) << "the probe goes to the port the scan found open";
  EXPECT_EQ(Snap().matchesOnServer, 2);
  EXPECT_TRUE(Snap().scanFinished);
  EXPECT_TRUE(Snap().probeServer);

  // Once the hold-off is over the server is scanned again.
  clock_.AdvanceMs(1000);
  AnsweredFrom("198.19.0.2", 20002);
  ServerScanGate().WaitUntilIdle();
  EXPECT_EQ(scansStarted.load(), 2);
  EXPECT_EQ(Snap().probePort, 20002) << "until its scan finds one, the probe goes to the match's own port";
  EXPECT_FALSE(Snap().scanFinished);
}

// The operator tool's answer goes with the match to its end, and with a match that follows until the next
// announcement, as the location does; the console says nothing of it.
TEST_F(AnnouncementTest, TheOperatorGoesIntoTheMatchAndNotOntoTheConsole) {
  test::ToolFolder tools;
  tools.AddTool("iparea_Tallowen", "echo Tallowen\n");
  tools.AddTool("iparea_asn", "echo 'AS64496 Example Networks'\n");
  SetLookupToolFolder(tools.Path().c_str());
  Prepare(kModePeerToPeer, 40001, 40000);
  AnnounceOpponent(test::CurrentTracker(), Address::FromText("198.19.0.2"), Address::FromText(kLocalAddress));
  EXPECT_EQ(Out(), "\n\n  Opponent: 198.19.0.2:40001 Local 198.18.7.1:40000,  \t/Tallowen\n2023/11/14 22:13:20\t" +
                       std::string(kPeerModeLine));
  test::MatchEndCollector ends;
  ends.Install();
  EndOpenMatch();
  NewMatch(kModePeerToPeer);
  EndOpenMatch();
  const std::vector<MatchEnded> ended = ends.Ends();
  ASSERT_EQ(ended.size(), 2u);
  for (const MatchEnded& end : ended) {
    EXPECT_EQ(end.networkOperator.asn, 64496u);
    EXPECT_STREQ(end.networkOperator.name, "Example Networks");
    EXPECT_STREQ(end.area, "/Tallowen");
  }
}

// A capture held up (an output that fell behind, a busy machine) hands datagrams over late: the match began
// when its datagram was captured, not when the monitor got to it.
TEST_F(AnnouncementTest, ShowsTheCaptureTimeOfTheMatchStartNotTheClock) {
  const struct {
    const char* what;
    std::vector<uint8_t> message;
    bool fromLocal;
  } cases[] = {
      {"pairing", test::GameMessage(kMsgPairing), true},
      {"relayed message", test::RelayedMessage(1), false},
      {"peer-to-peer start", test::GameMessage(kMsgPeerStart, 7), false},
      {"peer-to-peer match message", test::PeerMessage(100), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ResetMatchSession();
    AddLocalAddress(kLocalAddress);
    NewMatch(kModeNone);
    if (c.message[0] == 0 && c.message[1] == 0) SetState(&MatchState::phase, MatchPhase::kUnderWay);
    ClearOut();
    // Captured an hour before the clock's time.
    if (c.fromLocal)
      test::FromLocal(c.message, test::kClockSeconds - 3600, 0);
    else
      test::FromRemote(c.message, test::kClockSeconds - 3600, 0);
    EXPECT_NE(Out().find("\n2023/11/14 21:13:20\t"), std::string::npos) << Out();
    EXPECT_EQ(Snap().lastMatchMessageTime.tv_sec, test::kClockSeconds - 3600);
  }
}

}  // namespace
}  // namespace vantor
