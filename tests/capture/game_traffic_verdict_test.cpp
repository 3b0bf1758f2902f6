// Which frames the capture takes as the game's traffic: the only ones a recording (-w) keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/capture.h"
#include "match/classifier.h"
#include "match/match_fixture.h"
#include "match/match_progress.h"
#include "support/frames.h"
#include "speedtest/speed_servers.h"

namespace vantor {
namespace {

using test::GameMessage;
using test::kLocalAddress;
using test::kLocalPort;
using test::kRemoteAddress;
using test::kRemotePort;

constexpr int64_t kT = test::kClockSeconds + 100;
constexpr char kOtherHost[] = "198.19.0.77";

struct Case {
  const char* what;
  std::vector<uint8_t> payload;
  const char* src;
  uint16_t srcPort;
  const char* dst;
  uint16_t dstPort;
  bool game;
};

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

bool IsGameTraffic(const Case& c, int64_t second) {
  const std::vector<uint8_t> frame = test::BuildUdpFrame(test::UdpDatagram(c.src, c.srcPort, c.dst, c.dstPort, c.payload));
  const pcap_pkthdr header = test::HeaderFor(frame.size(), second, 0);
  const DatagramSink sink = test::CurrentTracker().AsDatagramSink();
  return HandleFrame(kLinkEthernet, &header, frame.data(), sink);
}

class GameTrafficVerdictTest : public test::MatchTrackingTest {
 protected:
  static void Expect(const std::vector<Case>& cases, int64_t second) {
    for (const Case& c : cases) EXPECT_EQ(IsGameTraffic(c, second), c.game) << c.what;
  }
};

// Other programs' datagrams, and other users' on a shared machine, are never the game's, whatever their
// port; the game's message types and the speed-test port always are.
TEST_F(GameTrafficVerdictTest, OnlyTheGamesMessagesAndTheSpeedTestPortCountWithoutAMatch) {
  Expect({
             {"syslog line with a password", Text("<34>Oct 11 22:14:15 host su: password=hunter2"), kOtherHost, 40514,
              kLocalAddress, 514, false},
             {"SNMP community string", {0x30, 0x29, 0x02, 0x01, 0x01, 0x04, 0x06, 'p', 'u', 'b', 'l', 'i', 'c'},
              kLocalAddress, 40161, kOtherHost, 161, false},
             {"a zero-ID name query (type 0x0000) with no match on", GameMessage(0x0000), kOtherHost, 5353,
              kLocalAddress, 5353, false},
             {"the player's own 0x0000 datagram with no match on", GameMessage(0x0000), kLocalAddress, kLocalPort,
              kRemoteAddress, kRemotePort, false},
             {"an empty datagram", {}, kOtherHost, 40000, kLocalAddress, 40001, false},
             {"one byte", {0x08}, kOtherHost, 40000, kLocalAddress, 40001, false},
             {"the player's request", GameMessage(kMsgRequestReplace, 7), kLocalAddress, kLocalPort, kRemoteAddress,
              kRemotePort, true},
             {"a request from elsewhere", GameMessage(kMsgRequestKeep, 7), kOtherHost, kRemotePort, kLocalAddress,
              kLocalPort, true},
             {"an answer to no request", GameMessage(kMsgLatencyResponse, 9), kRemoteAddress, kRemotePort,
              kLocalAddress, kLocalPort, true},
             {"a relayed message", test::RelayedMessage(3), kRemoteAddress, 30001, kLocalAddress, kLocalPort, true},
             {"a short speed-test datagram", {1, 0}, kLocalAddress, 40002, kRemoteAddress, kSpeedTestPort, true},
             {"a long datagram of the speed-test port", std::vector<uint8_t>(64, 0xAB), kRemoteAddress,
              kSpeedTestPort, kLocalAddress, 40002, true},
         },
         kT);
}

// While a peer-to-peer match is on, its messages (type 0x0000) count both ways between the player's and
// the opponent's ports, also while the analysis waits for the next latency sample to pick the match up
// again; the player's 0x0000 datagrams to anywhere else do not.
TEST_F(GameTrafficVerdictTest, MatchMessagesCountBetweenThePlayerAndTheOpponentOnly) {
  test::FromLocal(GameMessage(kMsgRequestReplace, 1), kT, 100'000);
  test::FromRemote(GameMessage(kMsgPeerStart, 1), kT, 140'000);
  ASSERT_TRUE(MessagesFlowing(Snap()));
  Expect({
             {"the opponent's match message", test::PeerMessage(0), kRemoteAddress, kRemotePort, kLocalAddress,
              kLocalPort, true},
             {"the player's match message to the opponent", test::PeerMessage(0), kLocalAddress, kLocalPort,
              kRemoteAddress, kRemotePort, true},
             {"the player's 0x0000 datagram to another host", GameMessage(0x0000), kLocalAddress, 5353, kOtherHost,
              5353, false},
             {"a syslog line during the match", Text("<34>Oct 11 22:14:15 host su: password=hunter2"), kOtherHost,
              40514, kLocalAddress, 514, false},
         },
         kT + 1);
}

}  // namespace
}  // namespace vantor
