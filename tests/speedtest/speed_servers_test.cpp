// Speed-test sampling: sequence numbers, response times, learning of servers, what is ignored.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "speedtest/builtin_speed_servers.h"
#include "speedtest/speed_servers.h"
#include "match/match_tracker.h"
#include "net/local_addresses.h"
#include "support/captured_output.h"
#include "support/frames.h"
#include "support/session_reset.h"
#include "speedtest/speed_survey_fixture.h"

namespace vantor {
namespace {

constexpr const char* kLocal = test::kSpeedLocal;
constexpr int64_t kStart = test::kSpeedStart;

class SpeedSamplingTest : public test::SpeedSurveyTest {
 protected:
  test::CapturedOutput output_;
};

const std::string kHongKong = kBuiltinSpeedServerRows[0].ip;
const std::string kTokyo = kBuiltinSpeedServerRows[3].ip;

TEST(SpeedTestSample, IsAShortDatagramToOrFromTheSpeedTestPort) {
  const struct {
    uint16_t srcPort, dstPort;
    int udpLength;
    bool speed;
  } cases[] = {{40000, 5521, 19, true}, {5521, 40000, 19, true},  {40000, 5521, 20, false},
               {5521, 40000, 20, false}, {40000, 5522, 10, false}, {3658, 3659, 9, false},
               {5521, 5521, 8, true}};
  for (const auto& c : cases) {
    Datagram d{};
    d.srcPort = c.srcPort;
    d.dstPort = c.dstPort;
    d.udpLength = c.udpLength;
    EXPECT_EQ(IsSpeedTestSample(d), c.speed) << c.srcPort << "->" << c.dstPort << " " << c.udpLength;
  }
}

TEST_F(SpeedSamplingTest, BuiltInRowsAreInPlaceInTableOrder) {
  ASSERT_EQ(Survey().serverCount, 40);
  EXPECT_STREQ(Survey().servers[0].name, "Hong Kong");
  EXPECT_STREQ(Survey().servers[13].name, "Tel Aviv ");
  EXPECT_STREQ(Survey().servers[14].name, " Madrid");
  EXPECT_STREQ(Survey().servers[39].name, "ZA,Johannesburg");
  for (int i = 0; i < kBuiltinSpeedServers; ++i) {
    const size_t length = std::string(Survey().servers[i].ip).size();
    EXPECT_GE(length, 10u) << i;
    EXPECT_LE(length, 14u) << i;
    EXPECT_FALSE(IsLocalAddress(Survey().servers[i].ip)) << i;
    // Datagrams find a row by its address: its text is the one the capture's address gives.
    EXPECT_STREQ(Survey().servers[i].address.Text().c_str(), Survey().servers[i].ip) << i;
    for (int j = 0; j < i; ++j) EXPECT_STRNE(Survey().servers[i].ip, Survey().servers[j].ip) << i << " " << j;
  }
}

TEST_F(SpeedSamplingTest, SequenceNumberIsTheFirstTwoBytesLowByteFirst) {
  Request(kHongKong, {0x34, 0x12, 0xff}, kStart, 0);
  EXPECT_EQ(SpeedResult(Survey().servers[0], 0x1234), 0);
  EXPECT_EQ(SpeedResult(Survey().servers[0], 0x3412), -1);
  Response(kHongKong, {0x34, 0x12}, kStart, 45600);
  EXPECT_EQ(SpeedResult(Survey().servers[0], 0x1234), 45);
}

TEST_F(SpeedSamplingTest, ResponseTimeIsWholeMillisecondsTruncated) {
  struct Case {
    int64_t requestMicros;
    int64_t responseSeconds;
    int64_t responseMicros;
    int expected;
  } cases[] = {
      {0, 0, 45600, 45},        // 45.6 ms
      {0, 0, 999, 0},           // faster than 1 ms: stored as a request without response
      {0, 0, 1000, 1},
      {900000, 1, 45600, 145},  // across a second boundary
      {0, 2, 0, 2000},
  };
  uint8_t seq = 1;
  for (const Case& c : cases) {
    Request(kTokyo, {seq, 0}, kStart, c.requestMicros);
    Response(kTokyo, {seq, 0}, kStart + c.responseSeconds, c.responseMicros);
    EXPECT_EQ(SpeedResult(Survey().servers[3], seq), c.expected) << "case " << int{seq};
    ++seq;
  }
}

TEST_F(SpeedSamplingTest, RepeatedRequestStartsAgainAndRepeatedResponseMeasuresFromTheSameRequest) {
  Request(kTokyo, {7, 0}, kStart, 0);
  Response(kTokyo, {7, 0}, kStart, 30000);
  Request(kTokyo, {7, 0}, kStart, 100000);
  EXPECT_EQ(SpeedResult(Survey().servers[3], 7), 0);
  Response(kTokyo, {7, 0}, kStart, 150000);
  EXPECT_EQ(SpeedResult(Survey().servers[3], 7), 50);
  Response(kTokyo, {7, 0}, kStart, 170000);
  EXPECT_EQ(SpeedResult(Survey().servers[3], 7), 70);
}

TEST_F(SpeedSamplingTest, ResponseWithoutItsRequestStoresNothing) {
  Response(kTokyo, {9, 0}, kStart, 45600);
  EXPECT_EQ(SpeedResult(Survey().servers[3], 9), -1);
}

TEST_F(SpeedSamplingTest, EveryDatagramCountsAsActivityEvenWithoutASequenceNumber) {
  const std::vector<uint8_t> payloads[] = {{}, {0x01}, {0x01, 0x00}};
  int64_t micros = 0;
  for (const auto& payload : payloads) Request(kTokyo, payload, kStart, micros += 1000);
  EXPECT_EQ(Survey().messagesSinceReport, 3);
  EXPECT_EQ(Survey().activitySinceReport, 1);
  EXPECT_EQ(Survey().lastMessageTime.Get().tv_sec, kStart);
  EXPECT_EQ(Survey().lastMessageTime.Get().tv_usec, 3000);
  // Only the two-byte payload recorded a request; the short ones recorded nothing at all.
  int recorded = 0;
  for (uint32_t seq = 0; seq < kSpeedSequenceCount; ++seq)
    if (SpeedResult(Survey().servers[3], static_cast<uint16_t>(seq)) >= 0) ++recorded;
  EXPECT_EQ(recorded, 1);
  EXPECT_EQ(SpeedResult(Survey().servers[3], 1), 0);
}

TEST_F(SpeedSamplingTest, FirstRequestToAnUnknownServerLearnsItAtTheEnd) {
  Request("198.19.0.5", {0x02, 0x00}, kStart, 0);
  ASSERT_EQ(Survey().serverCount, 41);
  EXPECT_STREQ(Survey().servers[40].ip, "198.19.0.5");
  EXPECT_STREQ(Survey().servers[40].name, "new speed server");
  EXPECT_EQ(SpeedResult(Survey().servers[40], 2), 0);
  EXPECT_EQ(output_.Out(), "\nFound a new 41 speed server[198.19.0.5]");

  Response("198.19.0.5", {0x02, 0x00}, kStart, 12500);
  EXPECT_EQ(SpeedResult(Survey().servers[40], 2), 12);
  Request("198.19.0.5", {0x03, 0x00}, kStart, 20000);
  EXPECT_EQ(Survey().serverCount, 41);
  EXPECT_EQ(output_.Out(), "\nFound a new 41 speed server[198.19.0.5]");
}

// Two new servers tested side by side, as the game tests its regions: learning the second keeps the
// first one's samples, and each keeps its own.
TEST_F(SpeedSamplingTest, ServersLearnedSideBySideKeepTheirOwnSamples) {
  for (uint8_t seq = 1; seq <= 3; ++seq) {
    const int64_t at = seq * 50'000;
    Request("198.19.0.2", {seq, 0x00}, kStart, at);
    Request("198.19.0.3", {seq, 0x00}, kStart, at + 25'000);
    Response("198.19.0.2", {seq, 0x00}, kStart, at + 30'500);
    Response("198.19.0.3", {seq, 0x00}, kStart, at + 25'000 + 60'500);
  }
  ASSERT_EQ(Survey().serverCount, 42);
  for (uint16_t seq = 1; seq <= 3; ++seq) {
    EXPECT_EQ(SpeedResult(Survey().servers[40], seq), 30) << seq;
    EXPECT_EQ(SpeedResult(Survey().servers[41], seq), 60) << seq;
  }
}

TEST_F(SpeedSamplingTest, TrafficThatTeachesNothing) {
  struct Case {
    const char* what;
    const char* src;
    const char* dst;
  } cases[] = {
      {"response from an unknown server", "198.19.0.6", kLocal},
      {"request to another local address", kLocal, "198.18.7.9"},
  };
  for (const Case& c : cases) {
    test::FrameSpec spec;
    spec.src = c.src;
    spec.srcPort = 40000;
    spec.dst = c.dst;
    spec.dstPort = 5521;
    spec.payload = {0x05, 0x00};
    const int before = Survey().messagesSinceReport;
    test::DeliverUdp(spec, kStart, 0);
    EXPECT_EQ(Survey().serverCount, 40) << c.what;
    EXPECT_EQ(Survey().messagesSinceReport, before + 1) << c.what;
  }
  EXPECT_EQ(output_.Out(), "");
}

TEST_F(SpeedSamplingTest, AddressesThatDoNotFitARecordAreNotLearned) {
  struct Case {
    const char* address;
    bool learned;
  } cases[] = {
      {"2001:db9::1:2:3:456", true},    // 19 characters: fits with its terminator
      {"2001:db9:1:2:3:4:5:6", false},  // 20 characters
      {"2001:db9:aaaa:bbbb:cccc:dddd:eeee:ffff", false},
  };
  for (const Case& c : cases) {
    const int before = Survey().serverCount;
    RecordSpeedMessage(c.address, 1, timeval{kStart, 0}, 0);
    EXPECT_EQ(Survey().serverCount, before + (c.learned ? 1 : 0)) << c.address;
    if (c.learned) {
      EXPECT_STREQ(Survey().servers[before].ip, c.address);
    }
  }
}

TEST_F(SpeedSamplingTest, AFullTableLearnsNoMore) {
  for (int i = 0; i < 60; ++i) {
    const std::string server = "198.19.1." + std::to_string(i);
    Request(server, {0x01, 0x00}, kStart, i);
  }
  ASSERT_EQ(Survey().serverCount, 100);
  EXPECT_STREQ(Survey().servers[99].ip, "198.19.1.59");
  output_.Clear();

  Request("198.19.2.1", {0x01, 0x00}, kStart, 100);
  EXPECT_EQ(Survey().serverCount, 100);
  EXPECT_EQ(output_.Out(), "");
  for (int i = 0; i < kSpeedServerMax; ++i) EXPECT_STRNE(Survey().servers[i].ip, "198.19.2.1");
  // The table still works for the servers it has.
  Response("198.19.1.59", {0x01, 0x00}, kStart, 20059);
  EXPECT_EQ(SpeedResult(Survey().servers[99], 1), 20);
}

TEST_F(SpeedSamplingTest, ResetClearsSamplesAndActivityButKeepsLearnedServers) {
  Request("198.19.0.7", {0x01, 0x00}, kStart, 0);
  Request(kHongKong, {0x02, 0x00}, kStart, 0);
  Response(kHongKong, {0x02, 0x00}, kStart, 40000);

  ClearSpeedActivity();

  EXPECT_EQ(Survey().serverCount, 41);
  EXPECT_STREQ(Survey().servers[40].ip, "198.19.0.7");
  EXPECT_STREQ(Survey().servers[40].name, "new speed server");
  EXPECT_EQ(SpeedResult(Survey().servers[40], 1), -1);
  EXPECT_EQ(SpeedResult(Survey().servers[0], 2), -1);
  EXPECT_EQ(Survey().messagesSinceReport, 0);
  EXPECT_EQ(Survey().activitySinceReport, 0);

  // A response after the reset has no send time to measure from.
  Response(kHongKong, {0x02, 0x00}, kStart, 60000);
  EXPECT_EQ(SpeedResult(Survey().servers[0], 2), -1);
}

}  // namespace
}  // namespace vantor
