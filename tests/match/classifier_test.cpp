// The game message classifier, driven with crafted frames through the capture path.
#include <gtest/gtest.h>

#include <string>

#include "console/colors.h"
#include "match/classifier.h"
#include "match/match_tracker.h"
#include "net/local_addresses.h"
#include "match_fixture.h"
#include "support/session_state.h"

namespace vantor {
namespace {

using test::FromLocal;
using test::FromRemote;
using test::GameMessage;
using test::kLocalAddress;
using test::kLocalPort;
using test::kPeerModeLine;
using test::kRelayedModeLine;
using test::kRemoteAddress;
using test::kRemotePort;
using test::PeerMessage;
using test::RelayedMessage;

constexpr uint32_t kIndex = 0x123456;
constexpr int64_t kT = test::kCaptureSecond;  // a capture second: 22:15:00 UTC

// IPv6 texts of 21 characters: longer than the 20 a game sender may have.
constexpr char kLongLocal[] = "2001:db8:18:7:1:2:3:1";
constexpr char kLongRemote[] = "2001:db8:19:7:1:2:3:2";

int HistogramTotal() {
  int total = 0;
  for (const int bucket : Snap().latencyHistogram) total += bucket;
  return total;
}

class ClassifierTest : public test::MatchTrackingTest {};

TEST_F(ClassifierTest, RequestTimesAreReplacedOrKeptByType) {
  const struct {
    uint16_t type;
    int32_t stored;
  } cases[] = {{kMsgRequestReplace, 700000}, {kMsgRequestKeep, 300000}};
  for (const auto& c : cases) {
    NewMatch(kModeNone);
    FromLocal(GameMessage(c.type, kIndex), kT, 300000);
    FromLocal(GameMessage(c.type, kIndex), kT, 700000);
    EXPECT_EQ(RequestTimeGet(kIndex), c.stored) << c.type;
    EXPECT_EQ(RequestTimeGet(kIndex + 1), 0) << c.type;
  }
  EXPECT_EQ(Out(), "");
}

TEST_F(ClassifierTest, RequestsFromRemoteSendersAreNotRecorded) {
  for (uint16_t type : {kMsgRequestReplace, kMsgRequestKeep}) FromRemote(GameMessage(type, kIndex), kT, 300000);
  EXPECT_EQ(RequestTimeGet(kIndex), 0);
}

TEST_F(ClassifierTest, LatencySampleFromRequestAndResponseMicroseconds) {
  const struct {
    int64_t requestMicros;
    int64_t responseSecond;
    int64_t responseMicros;
    int latency;
  } cases[] = {
      {100000, kT, 350000, 250},
      {900000, kT + 1, 150000, 250},
      {999900, kT + 1, 999400, 0},
  };
  for (const auto& c : cases) {
    NewMatch(kModePeerToPeer);
    SetState(&MatchState::phase, MatchPhase::kUnderWay);
    SetState(&MatchState::currentLatencyMs, c.latency);  // no fluctuation line
    FromLocal(GameMessage(kMsgRequestReplace, kIndex), kT, c.requestMicros);
    FromRemote(GameMessage(kMsgLatencyResponse, kIndex), c.responseSecond, c.responseMicros);
    EXPECT_EQ(Snap().currentLatencyMs, c.latency) << c.requestMicros;
    EXPECT_EQ(Snap().latencyHistogram[c.latency / 50], 1) << c.requestMicros;
    EXPECT_EQ(HistogramTotal(), 1) << c.requestMicros;
    EXPECT_EQ(RequestTimeGet(kIndex), 0) << "the request is used once";
    EXPECT_EQ(Snap().lastMatchMessageTime.tv_sec, c.responseSecond);
  }
  EXPECT_EQ(Out(), "");
}

TEST_F(ClassifierTest, ResponseWithoutRecordedRequestChangesNothing) {
  SetState(&MatchState::phase, MatchPhase::kUnderWay);
  SetState(&MatchState::currentLatencyMs, 40);
  FromRemote(GameMessage(kMsgLatencyResponse, kIndex), kT, 350000);
  EXPECT_EQ(Snap().currentLatencyMs, 40);
  EXPECT_EQ(HistogramTotal(), 0);
  EXPECT_EQ(Snap().lastMatchMessageTime.tv_sec, 0);
  EXPECT_EQ(Out(), "");
}

TEST_F(ClassifierTest, FirstResponseAfterAResetPicksTheMatchUpQuietly) {
  FromLocal(GameMessage(kMsgRequestReplace, kIndex), kT, 100000);
  FromRemote(GameMessage(kMsgLatencyResponse, kIndex), kT, 160000);
  EXPECT_EQ(Out(), "");
  EXPECT_TRUE(MessagesFlowing(Snap()));
  EXPECT_TRUE((std::strcmp(Snap().opponentAddress.Text().c_str(), kRemoteAddress) == 0));
  EXPECT_EQ(Snap().currentLatencyMs, 60);
  EXPECT_EQ(Snap().latencyHistogram[1], 1);
}

TEST_F(ClassifierTest, FluctuationLineWhenTheLatencyJumps) {
  const struct {
    int previous;
    int latency;
    float prevLossRate;
    const char* line;  // nullptr: no line
  } cases[] = {
      {40, 60, -1.0f, "\n22:15:00 198.19.0.2,  60ms, -1.0% network fluctuation"},
      {100, 120, -1.0f, nullptr},
      {100, 130, -1.0f, "\n22:15:00 198.19.0.2, 130ms, -1.0% network fluctuation"},
      {300, 360, -1.0f, nullptr},
      {300, 360, 12.5f, "\n22:15:00 198.19.0.2, 360ms, 12.5% network fluctuation"},
  };
  for (const auto& c : cases) {
    ClearOut();
    NewMatch(kModePeerToPeer);
    SetState(&MatchState::phase, MatchPhase::kUnderWay);
    SetState(&MatchState::currentLatencyMs, c.previous);
    SetState(&MatchState::lastLossLinePercent, c.prevLossRate);
    FromLocal(GameMessage(kMsgRequestKeep, kIndex), kT, 100000);
    FromRemote(GameMessage(kMsgLatencyResponse, kIndex), kT, 100000 + c.latency * 1000);
    EXPECT_EQ(Out(), c.line != nullptr ? c.line : "") << c.previous << " -> " << c.latency;
    EXPECT_EQ(Snap().currentLatencyMs, c.latency);
  }
}

TEST_F(ClassifierTest, PeerStartResponseBeepsWaitsAndAnnounces) {
  FromLocal(GameMessage(kMsgRequestReplace, kIndex), kT, 100000);
  FromRemote(GameMessage(kMsgPeerStart, kIndex), kT, 145000);

  // Nothing sleeps on the way to the console: the beeps' pauses (300 and 500 ms) are kept by the console's
  // lane, live (OutputPacingTest).
  EXPECT_EQ(clock_.SleptMs(), 0);
  // Two beeps, the bell, the announcement and the latency on the mode line.
  EXPECT_EQ(Out(), "\a\a\a" + test::AnnouncementTextAt(test::kCaptureSecondShown, kPeerModeLine) + "\tLatency \x1b[40;33;1m45ms\x1b[0m, Antenna estimated: 4 bar");
  EXPECT_EQ(Snap().mode, kModePeerToPeer);
  EXPECT_EQ(Snap().currentLatencyMs, 45);
  EXPECT_EQ(Snap().antennaBars, 4);
  EXPECT_EQ(Snap().opponentPort, kRemotePort);
  EXPECT_EQ(Snap().localPort, kLocalPort);
  EXPECT_TRUE(MessagesFlowing(Snap()));
  EXPECT_TRUE((std::strcmp(Snap().opponentAddress.Text().c_str(), kRemoteAddress) == 0));
  EXPECT_EQ(RequestTimeGet(kIndex), 0) << "the reset clears the request table";
  EXPECT_EQ(HistogramTotal(), 0);
}

TEST_F(ClassifierTest, PeerStartWithoutRecordedRequestUsesAnEmptyEntry) {
  FromRemote(GameMessage(kMsgPeerStart, kIndex), kT, 250000);
  EXPECT_EQ(Snap().currentLatencyMs, 250);
  EXPECT_EQ(Snap().antennaBars, 1);
  EXPECT_TRUE(MessagesFlowing(Snap()));
}

TEST_F(ClassifierTest, PeerStartIsLockedOutByAPairingOrAConfirmedRelayedMatch) {
  const struct {
    bool pairing;
    MatchPhase phase;
  } cases[] = {{true, MatchPhase::kPairing}, {false, MatchPhase::kConfirmed}};
  for (const auto& c : cases) {
    NewMatch(kModeRelayed);
    SetState(&MatchState::startedWithPairing, c.pairing);
    SetState(&MatchState::phase, c.phase);
    FromRemote(GameMessage(kMsgPeerStart, kIndex), kT, 250000);
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(clock_.SleptMs(), 0);
    EXPECT_EQ(Snap().mode, kModeRelayed);
  }
}

TEST_F(ClassifierTest, PeerTrafficIsIgnoredOnceARelayedMatchIsConfirmed) {
  NewMatch(kModeRelayed);
  SetState(&MatchState::phase, MatchPhase::kConfirmed);
  FromLocal(GameMessage(kMsgRequestReplace, kIndex), kT, 100000);
  FromRemote(GameMessage(kMsgLatencyResponse, kIndex), kT, 150000);
  FromRemote(PeerMessage(100), kT, 200000);
  EXPECT_EQ(Snap().currentLatencyMs, -1);
  EXPECT_EQ(HistogramTotal(), 0);
  EXPECT_EQ(Snap().windowFirstSequence, -1);
  EXPECT_EQ(RequestTimeGet(kIndex), 100000) << "requests are still recorded";
}

TEST_F(ClassifierTest, PeerMatchMessagesReachTheMeterOnlyWhileAMatchIsOn) {
  const struct {
    MatchPhase phase;
    bool fromLocal;
    bool passed;
  } cases[] = {{MatchPhase::kUnderWay, false, true}, {MatchPhase::kNone, false, false}, {MatchPhase::kUnderWay, true, false}};
  for (const auto& c : cases) {
    NewMatch(kModeNone);
    SetState(&MatchState::phase, c.phase);
    if (c.fromLocal) {
      FromLocal(PeerMessage(100), kT, 0);
    } else {
      FromRemote(PeerMessage(100), kT, 0);
    }
    EXPECT_EQ(Snap().windowFirstSequence, c.passed ? 100 : -1) << static_cast<int>(c.phase) << c.fromLocal;
  }
}

TEST_F(ClassifierTest, PairingMessageStartsARelayedMatch) {
  FromLocal(GameMessage(kMsgPairing), kT, 0);
  EXPECT_EQ(Out(), "\a" + test::AnnouncementTextAt(test::kCaptureSecondShown, kRelayedModeLine));
  EXPECT_EQ(Snap().mode, kModeRelayed);
  EXPECT_EQ(Snap().opponentPort, kRemotePort);
  EXPECT_EQ(Snap().localPort, kLocalPort);
  EXPECT_TRUE((std::strcmp(Snap().opponentAddress.Text().c_str(), kRemoteAddress) == 0));
  EXPECT_TRUE(Snap().startedWithPairing);
  EXPECT_FALSE(MessagesFlowing(Snap()));
  EXPECT_TRUE(Snap().probeServer);
  EXPECT_TRUE(Snap().sentToServer) << "the pairing went from this machine to the server";
}

TEST_F(ClassifierTest, PairingMessagesThatDoNotStartAMatch) {
  AddLocalAddress(kLongLocal);
  const struct {
    const char* what;
    const char* src;
    const char* dst;
    bool pairing;
    uint16_t serverPort;
  } cases[] = {
      {"a pairing is pending", kLocalAddress, kRemoteAddress, true, 0},
      {"same server port", kLocalAddress, kRemoteAddress, false, kRemotePort},
      {"remote sender", kRemoteAddress, kLocalAddress, false, 0},
      {"long sender text", kLongLocal, kLongRemote, false, 0},
  };
  for (const auto& c : cases) {
    NewMatch(kModeNone);
    if (c.pairing) { MatchState& s = KeysMatch(); BeginPairing(s); }
    SetState(&MatchState::opponentPort, c.serverPort);
    test::Send(GameMessage(kMsgPairing), kT, 0, c.src, kLocalPort, c.dst, kRemotePort);
    EXPECT_EQ(Out(), "") << c.what;
    EXPECT_EQ(Snap().mode, kModeNone) << c.what;
  }
}

TEST_F(ClassifierTest, FirstServerMessageAfterPairingConfirmsOnce) {
  FromLocal(GameMessage(kMsgPairing), kT, 0);
  ClearOut();
  FromRemote(RelayedMessage(7), kT, 1000);
  FromRemote(RelayedMessage(7), kT, 2000);
  EXPECT_EQ(Out(), "\a\x1b[40;33;1m*****Confirming*****\x1b[0m") << "no second announcement";
  EXPECT_TRUE(MessagesFlowing(Snap()));
  EXPECT_EQ(Snap().currentGroup, 7);
  EXPECT_EQ(Snap().messagesReceived, 2) << "both messages counted by the relayed meter";
}

TEST_F(ClassifierTest, RelayedMessagesFromLocalOrLongSendersAreIgnored) {
  AddLocalAddress(kLongLocal);
  { MatchState& s = KeysMatch(); BeginPairing(s); }
  FromLocal(RelayedMessage(7), kT, 0);
  test::Send(RelayedMessage(7), kT, 0, kLongRemote, kRemotePort, kLongLocal, kLocalPort);
  EXPECT_EQ(Out(), "");
  EXPECT_FALSE(MessagesFlowing(Snap()));
  EXPECT_EQ(Snap().messagesReceived, 0);
}

TEST_F(ClassifierTest, RelayedMessageWithoutPairingStartsTheMatchInTheMeter) {
  FromRemote(RelayedMessage(7), kT, 0);
  EXPECT_EQ(Out(), test::AnnouncementTextAt(test::kCaptureSecondShown, kRelayedModeLine));
  EXPECT_TRUE(MessagesFlowing(Snap()));
  EXPECT_EQ(Snap().mode, kModeRelayed);
}

// Datagrams too short for the fields their type uses; udpLength < 0 means the true length.
TEST_F(ClassifierTest, DatagramsTooShortForTheirFieldsAreIgnored) {
  const struct {
    const char* what;
    std::vector<uint8_t> payload;
    int udpLength;
    bool fromLocal;
  } cases[] = {
      {"request, 19 bytes", GameMessage(kMsgRequestReplace, kIndex, 19), -1, true},
      {"request cut by the UDP length", GameMessage(kMsgRequestKeep, kIndex, 24), 8 + 19, true},
      {"start response, 19 bytes", GameMessage(kMsgPeerStart, kIndex, 19), -1, false},
      {"latency response cut by the UDP length", GameMessage(kMsgLatencyResponse, kIndex), 8 + 18, false},
      {"peer match message, 3 bytes", PeerMessage(100, 3), -1, false},
      {"relayed message, 9 bytes", RelayedMessage(7, 9), -1, false},
      {"relayed message cut by the UDP length", RelayedMessage(7, 16), 8 + 9, false},
      {"one byte", {0xE6}, -1, true},
      {"empty", {}, -1, true},
  };
  for (const auto& c : cases) {
    NewMatch(kModeNone);
    RequestTimeSet(kIndex, 100000);
    SetState(&MatchState::phase, MatchPhase::kUnderWay);
    test::FrameSpec spec;
    spec.src = c.fromLocal ? kLocalAddress : kRemoteAddress;
    spec.dst = c.fromLocal ? kRemoteAddress : kLocalAddress;
    spec.payload = c.payload;
    spec.udpLengthOverride = c.udpLength;
    test::DeliverUdp(spec, kT, 500000);
    EXPECT_EQ(Out(), "") << c.what;
    EXPECT_EQ(RequestTimeGet(kIndex), 100000) << c.what;
    EXPECT_EQ(Snap().mode, kModeNone) << c.what;
    EXPECT_EQ(Snap().windowFirstSequence, -1) << c.what;
    EXPECT_EQ(Snap().messagesReceived, 0) << c.what;
    EXPECT_EQ(Snap().currentLatencyMs, -1) << c.what;
    EXPECT_EQ(clock_.SleptMs(), 0) << c.what;
  }
}

TEST_F(ClassifierTest, OtherTypesAreIgnored) {
  SetState(&MatchState::phase, MatchPhase::kUnderWay);
  for (uint16_t type : {0x0001, 0x080A, 0x090A, 0xE661, 0xF189, 0xFFFF}) {
    FromRemote(GameMessage(static_cast<uint16_t>(type), kIndex), kT, 0);
    FromLocal(GameMessage(static_cast<uint16_t>(type), kIndex), kT, 0);
  }
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(RequestTimeGet(kIndex), 0);
  EXPECT_EQ(Snap().mode, kModeNone);
}

}  // namespace
}  // namespace vantor
