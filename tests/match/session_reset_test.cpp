// The reset between tests and between fuzz inputs: whatever traffic came before, the session, the request
// table and the speed-test samples read as they did before it, although only the written parts are cleared.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "match/match_fixture.h"
#include "match/log_workdir.h"
#include "match/classifier.h"
#include "match/match_tracker.h"
#include "net/local_addresses.h"
#include "speedtest/builtin_speed_servers.h"
#include "speedtest/speed_report.h"
#include "speedtest/speed_servers.h"
#include "traffic/game_traffic.h"
#include "support/session_state.h"

namespace vantor {
namespace {

using test::kClockSeconds;

// Every value of the session and the speed survey that a datagram, a reset or the player can change, one
// line each, so that a comparison names the value that differs.
std::vector<std::string> SessionState() {
  std::vector<std::string> lines;
  auto add = [&lines](const char* name, const auto& value) { lines.push_back(std::string(name) + "=" + std::to_string(value)); };
  auto addText = [&lines](const char* name, const std::string& text) { lines.push_back(std::string(name) + "=" + text); };
  auto addTime = [&add](const char* name, const timeval& value) {
    add(name, static_cast<int64_t>(value.tv_sec) * 1'000'000 + value.tv_usec);
  };
  char text[kAreaNameSize];
  std::snprintf(text, sizeof text, "%s", Snap().opponentAddress.Text().c_str());
  addText("opponent", text);
  add("announcement", Snap().announcement);
  std::snprintf(text, sizeof text, "%s", Snap().opponentName);
  addText("opponent name", text);
  add("mode", Snap().mode);
  add("server port", Snap().opponentPort);
  add("local port", Snap().localPort);
  add("rating", Snap().opponentRating);
  add("goals", Snap().goalsScored);
  add("conceded", Snap().goalsConceded);
  add("signal", Snap().antennaBars);
  add("phase", static_cast<int>(Snap().phase));
  add("started with pairing", Snap().startedWithPairing);
  add("fluctuation", Snap().latencyMoved);
  add("probe server", Snap().probeServer);
  add("player typing", Snap().playerTyping);
  add("received", Snap().messagesReceived);
  add("round start", Snap().windowFirstSequence);
  add("loss rate", Snap().lastLossLinePercent);
  add("group", Snap().currentGroup);
  add("group changes", Snap().groupChanges);
  addTime("report window", Snap().windowStartTime);
  addTime("last match datagram", Snap().lastMatchMessageTime);
  add("latency", Snap().currentLatencyMs);
  for (size_t i = 0; i < kHistogramBuckets; ++i) add("histogram", Snap().latencyHistogram[i]);
  add("pings", Snap().probesInWindow);
  add("ping sum", Snap().probeSumMs);
  add("open port", Snap().probePort);
  add("holding", Snap().matchesOnServer);
  add("scan finished", Snap().scanFinished);
  add("scan running", Snap().scanRunning);
  add("samples", Snap().tally.samples);
  add("lost in the match", Snap().tally.lost);
  add("end reported", Snap().endReported);
  add("link type", test::CurrentTestTracker().linkType);
  add("scan server", Settings().scanServers);
  add("replay", Settings().replaying);
  add("local addresses", LocalAddressCount());
  for (size_t i = 0; i < kMostLocalAddresses; ++i) addText("local address", std::string(LocalAddress(i), kLocalAddressSize));
  add("speed servers", Survey().serverCount.load());
  for (const SpeedTestServer& server : Survey().servers) {
    addText("speed server ip", std::string(server.ip, sizeof server.ip));
    addText("speed server name", std::string(server.name, sizeof server.name));
    add("speed server blocks", SpeedSequenceBlocksInUse(server));
  }
  add("speed messages", Survey().messagesSinceReport.load());
  add("new speed test", Survey().activitySinceReport.load());
  addTime("last speed test", Survey().lastMessageTime.Get());
  add("first speed report", Survey().firstReportMade.load());
  return lines;
}

// The lines of after that differ from before, for a failure that names them.
std::string Differences(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  std::string differences;
  for (size_t i = 0; i < before.size() || i < after.size(); ++i) {
    const std::string was = i < before.size() ? before[i] : "(none)";
    const std::string is = i < after.size() ? after[i] : "(none)";
    if (was != is) differences += "\n  line " + std::to_string(i) + ": " + was + " became " + is;
  }
  return differences;
}

// How many entries of the whole request table are not 0 ("no request").
size_t RecordedRequests() {
  size_t recorded = 0;
  for (uint32_t index = 0; index < kRequestTableEntries; ++index) recorded += RequestTimeGet(index) != 0 ? 1 : 0;
  return recorded;
}

// How many samples of the servers in use read as anything but "nothing recorded".
size_t RecordedSpeedSamples() {
  size_t recorded = 0;
  for (int i = 0; i < Survey().serverCount; ++i)
    for (uint32_t seq = 0; seq < kSpeedSequenceCount; ++seq)
      recorded += SpeedResult(Survey().servers[i], static_cast<uint16_t>(seq)) != -1 ? 1 : 0;
  return recorded;
}

void Play(const traffic::Road& road, int64_t startSeconds) {
  for (const traffic::TimedDatagram& datagram : road) {
    test::Send(datagram.payload, startSeconds + datagram.atUs / 1'000'000, datagram.atUs % 1'000'000,
               datagram.from.address.c_str(), datagram.from.port, datagram.to.address.c_str(), datagram.to.port);
  }
}

class SessionResetTest : public test::MatchTrackingTest {
 protected:
  void SetUp() override {
    test::MatchTrackingTest::SetUp();
    test::ResetSpeedSurvey();
  }
  void TearDown() override {
    test::ResetSpeedSurvey();
    test::MatchTrackingTest::TearDown();
  }
  // A match log, should a match qualify, goes to a folder of its own.
  test::TempWorkingDirectory folder_;
};

TEST_F(SessionResetTest, ResetAfterMatchesAndSpeedTestsLeavesTheSessionAsBefore) {
  test::ResetMatchSession();
  const std::vector<std::string> before = SessionState();

  traffic::PeerMatchOptions peer;
  peer.messages = 90;
  peer.firstSequence = 100;
  peer.messageIntervalUs = 100'000;
  peer.lossPercent = 10;
  traffic::RelayedMatchOptions relayed;
  relayed.groups = 30;
  relayed.lostPerGroup = 250;
  relayed.sampleIntervalMs = 300;
  relayed.firstRequestIndex = 0x7ff000;
  traffic::SpeedTestOptions speed;
  speed.servers = {kBuiltinSpeedServerRows[0].ip, "198.19.0.3", "198.19.0.4"};
  speed.requests = 5;
  speed.lossPercent = 20;
  speed.firstSequence = 65530;  // the last block of sequence numbers and the first
  AddLocalAddress(test::kLocalAddress);
  AddLocalAddress("fd00:198:18::1");
  SetState(&MatchState::playerTyping, true);
  ChangeSetting(&TrackerSettings::scanServers, false);  // the relayed match starts no scan of a real address
  Play(traffic::PeerMatch(peer), kClockSeconds);
  Play(traffic::SpeedTest(speed), kClockSeconds + 60);
  Play(traffic::RelayedMatch(relayed), kClockSeconds + 120);
  test::FromLocal(traffic::RequestMessage(kMsgRequestReplace, 0x123456), kClockSeconds + 200, 250'000);  // unanswered
  ASSERT_NE(SessionState(), before) << "the traffic changed nothing to reset";
  ASSERT_GT(RecordedRequests(), 0u);
  ASSERT_GT(RecordedSpeedSamples(), 0u);
  ASSERT_GT(Survey().serverCount, kBuiltinSpeedServers);

  test::ResetSpeedSurvey();
  test::ResetMatchSession();
  // The next match starts with no request of this one; the next test's tracker with nothing at all.
  NewMatch(kModeNone);
  EXPECT_EQ(RecordedRequests(), 0u);
  test::TestTracker next;
  ChangeSetting(*next, &TrackerSettings::scanServers, false);

  EXPECT_EQ(Differences(before, SessionState()), "");
  EXPECT_EQ(RecordedRequests(), 0u);
  EXPECT_EQ(RecordedSpeedSamples(), 0u);
}

// Each case writes its entries after the clear of the case before, so that the marks of one clear must be
// gone and set again for the next.
TEST_F(SessionResetTest, RequestTableClearLeavesNoEntryBehind) {
  constexpr uint32_t kPage = 1024;  // entries of one page of the table
  constexpr uint32_t kLast = kRequestTableEntries - 1;
  auto spread = [](uint32_t count) {
    std::vector<uint32_t> indexes;
    for (uint32_t i = 0; i < count; ++i) indexes.push_back(i * (kRequestTableEntries / count) + i);
    return indexes;
  };
  auto neighbours = [](uint32_t first, uint32_t pages) {
    std::vector<uint32_t> indexes;
    for (uint32_t page = 0; page < pages; ++page) indexes.push_back(first + page * kPage);
    return indexes;
  };
  const struct {
    const char* what;
    std::vector<uint32_t> indexes;
  } cases[] = {
      {"one request", {0x000101}},
      {"first and last entry", {0, kLast}},
      {"either side of page and mark word edges", {kPage - 1, kPage, 64 * kPage - 1, 64 * kPage, 4096 * kPage - 1, 4096 * kPage}},
      {"as many pages as are zeroed in place", spread(16)},
      {"one page more, spread over the table", spread(17)},
      {"many pages side by side, past a mark word", neighbours(60 * kPage, 70)},
      {"every mark word", spread(300)},
      {"one request again", {0x000101}},
  };
  for (const auto& c : cases) {
    for (const uint32_t index : c.indexes) RequestTimeSet(index, 12345);
    for (const uint32_t index : c.indexes) ASSERT_EQ(RequestTimeGet(index), 12345) << c.what;
    RequestTimeClearAll();
    EXPECT_EQ(RecordedRequests(), 0u) << c.what;
  }
}

TEST_F(SessionResetTest, SpeedSampleClearLeavesNoSampleBehind) {
  const struct {
    const char* what;
    std::vector<uint16_t> sequences;
  } cases[] = {
      {"one request", {7}},
      {"first and last sequence number", {0, 65535}},
      {"as many blocks as are zeroed in place", {1, 1024}},
      {"one block more", {1, 1024, 2048}},
      {"every block", [] {
         std::vector<uint16_t> all;
         for (uint32_t block = 0; block < 64; ++block) all.push_back(static_cast<uint16_t>(block * 1024 + 5));
         return all;
       }()},
  };
  const int learned = kBuiltinSpeedServers;
  for (const auto& c : cases) {
    for (const uint16_t seq : c.sequences) {
      RecordSpeedMessage(Survey().servers[0].ip, seq, timeval{kClockSeconds, 0}, 0);
      RecordSpeedMessage(Survey().servers[0].ip, seq, timeval{kClockSeconds, 30'000}, 1);
      RecordSpeedMessage("198.19.0.9", seq, timeval{kClockSeconds, 0}, 0);
    }
    ASSERT_EQ(RecordedSpeedSamples(), 2 * c.sequences.size()) << c.what;
    ClearSpeedActivity();
    EXPECT_EQ(RecordedSpeedSamples(), 0u) << c.what;
    EXPECT_EQ(SpeedSequenceBlocksInUse(Survey().servers[0]), 0u) << c.what;
    EXPECT_EQ(SpeedSequenceBlocksInUse(Survey().servers[learned]), 0u) << c.what;
    // The send times went too: a late response measures nothing.
    for (const uint16_t seq : c.sequences) RecordSpeedMessage(Survey().servers[0].ip, seq, timeval{kClockSeconds, 60'000}, 1);
    EXPECT_EQ(RecordedSpeedSamples(), 0u) << c.what;
  }
}

}  // namespace
}  // namespace vantor
