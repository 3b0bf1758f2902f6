// The speed-test report: figures per server, layout, when it is due and the reset after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "console/console_helpers.h"
#include "match/match_tracker.h"
#include "speedtest/builtin_speed_servers.h"
#include "speedtest/speed_report.h"
#include "speedtest/speed_servers.h"
#include "support/captured_output.h"
#include "support/fake_clock.h"
#include "support/frames.h"
#include "support/session_reset.h"
#include "speedtest/speed_survey_fixture.h"

namespace vantor {
namespace {

constexpr const char* kLocal = test::kSpeedLocal;
constexpr int64_t kStart = test::kSpeedStart;
const std::string kHongKong = kBuiltinSpeedServerRows[0].ip;

class SpeedReportTest : public test::SpeedSurveyTest {
 protected:
  // One request with the given sequence number, answered after responseMicros unless that is negative.
  static void Exchange(const std::string& server, uint8_t seq, int64_t responseMicros) {
    Request(server, {seq, 0}, kStart, 0);
    if (responseMicros >= 0) Response(server, {seq, 0}, kStart, responseMicros);
  }

  std::string Heading() {
    char now[kTimeTextSize];
    return std::string("\n\n") + ClockTextNow(now) + " In-game speed test...... [response/request](Fastest / Average ms)\n";
  }

  // The report without its heading, cut into lines.
  std::vector<std::string> Lines() {
    const std::string out = output_.Out();
    const std::string heading = Heading();
    EXPECT_EQ(out.substr(0, heading.size()), heading);
    std::vector<std::string> lines;
    size_t at = heading.size();
    while (at <= out.size()) {
      const size_t end = out.find('\n', at);
      lines.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return lines;
  }

  test::FakeClock clock_{kStart + 25};
  test::CapturedOutput output_;
};

// Sequence numbers at the ends of the blocks the survey looks in, and in far blocks, all count; a clear
// leaves none behind, and samples recorded after it count again.
TEST_F(SpeedReportTest, FiguresCoverEverySequenceNumberAcrossClears) {
  const uint16_t numbers[] = {0, 1023, 1024, 2047, 40000, 65535};
  for (int pass = 0; pass < 2; ++pass) {
    for (uint16_t seq : numbers) {
      const std::vector<uint8_t> payload = {static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8)};
      Request(kHongKong, payload, kStart, 0);
      Response(kHongKong, payload, kStart, 20000 + seq);
    }
    SpeedStatistics stats = ComputeSpeedStatistics(Survey().servers[0]);
    EXPECT_EQ(stats.requests, 6) << pass;
    EXPECT_EQ(stats.responses, 6) << pass;
    EXPECT_EQ(stats.fastest, 20) << pass;
    EXPECT_EQ(stats.average, (20 + 21 + 21 + 22 + 60 + 85) / 6) << pass;
    ClearSpeedActivity();
    stats = ComputeSpeedStatistics(Survey().servers[0]);
    EXPECT_EQ(stats.requests, 0) << pass;
    EXPECT_EQ(stats.fastest, -1) << pass;
  }
}

TEST_F(SpeedReportTest, FiguresPerServer) {
  struct Case {
    const char* what;
    std::vector<int64_t> responses;  // microseconds after the request, -1 for none
    SpeedStatistics expected;
  } cases[] = {
      {"no traffic", {}, {0, 0, -1, -1}},
      {"two of three answered", {35000, -1, 48000}, {2, 3, 35, 41}},
      {"an answer under 1 ms counts as unanswered", {400}, {0, 1, -1, -1}},
      {"one answered", {99999}, {1, 1, 99, 99}},
  };
  for (const Case& c : cases) {
    ClearSpeedActivity();
    uint8_t seq = 10;
    for (int64_t response : c.responses) Exchange(kHongKong, seq++, response);
    const SpeedStatistics stats = ComputeSpeedStatistics(Survey().servers[0]);
    EXPECT_EQ(stats.responses, c.expected.responses) << c.what;
    EXPECT_EQ(stats.requests, c.expected.requests) << c.what;
    EXPECT_EQ(stats.fastest, c.expected.fastest) << c.what;
    EXPECT_EQ(stats.average, c.expected.average) << c.what;
  }
}

TEST_F(SpeedReportTest, FortyServersMakeThirteenFullLinesAndOneEntry) {
  Exchange(kHongKong, 1, 35000);
  Exchange(kHongKong, 2, -1);
  Exchange(kHongKong, 3, 48000);

  test::ReportSpeedTest();

  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], std::string("         Hong Kong[ 2/ 3]  35/ 41ms") + "          Changhua[ 0/ 0]  -1/ -1ms" +
                          "        JPN, Osaka[ 0/ 0]  -1/ -1ms");
  EXPECT_EQ(lines[4], std::string("      Saudi Arabia[ 0/ 0]  -1/ -1ms") + "         Tel Aviv [ 0/ 0]  -1/ -1ms" +
                          "            Madrid[ 0/ 0]  -1/ -1ms");
  for (size_t i = 0; i < 13; ++i) EXPECT_EQ(lines[i].size(), 3 * 35u) << i;
  // The last entry is not followed by a newline.
  EXPECT_EQ(lines[13], "   ZA,Johannesburg[ 0/ 0]  -1/ -1ms");
}

TEST_F(SpeedReportTest, LearnedServersFollowTheBuiltInOnes) {
  Exchange("198.19.0.8", 1, 20000);
  output_.Clear();

  test::ReportSpeedTest();

  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[13], "   ZA,Johannesburg[ 0/ 0]  -1/ -1ms  new speed server[ 1/ 1]  20/ 20ms");
}

TEST_F(SpeedReportTest, FirstReportIsAlwaysDueLaterOnesNeedAThousandDatagrams) {
  for (uint8_t seq = 0; seq < 6; ++seq) Exchange(kHongKong, seq, 30000);
  ASSERT_EQ(Survey().messagesSinceReport, 12);
  test::ReportSpeedTest();
  EXPECT_NE(output_.Out().find("In-game speed test"), std::string::npos);
  EXPECT_EQ(Survey().firstReportMade, 1);

  struct Case {
    int messages;
    bool printed;
  } cases[] = {{12, false}, {999, false}, {1000, true}, {5000, true}};
  for (const Case& c : cases) {
    output_.Clear();
    Exchange(kHongKong, 1, 30000);
    Survey().messagesSinceReport = c.messages;
    test::ReportSpeedTest();
    EXPECT_EQ(output_.Out().find("In-game speed test") != std::string::npos, c.printed) << c.messages;
    if (c.printed) {
      EXPECT_EQ(Survey().messagesSinceReport, 0);
      EXPECT_EQ(Survey().activitySinceReport, 0);
      EXPECT_EQ(SpeedResult(Survey().servers[0], 1), -1);
    } else {
      // Not due: everything stays as it was.
      EXPECT_EQ(Survey().messagesSinceReport, c.messages);
      EXPECT_EQ(Survey().activitySinceReport, 1);
      EXPECT_EQ(SpeedResult(Survey().servers[0], 1), 30);
    }
  }
}

TEST_F(SpeedReportTest, AReportResetsTheSamplesButKeepsLearnedServers) {
  Exchange("198.19.0.9", 4, 15000);
  Exchange(kHongKong, 4, 15000);
  test::ReportSpeedTest();
  EXPECT_EQ(Survey().serverCount, 41);
  EXPECT_EQ(Survey().activitySinceReport, 0);
  EXPECT_EQ(Survey().messagesSinceReport, 0);
  EXPECT_EQ(SpeedResult(Survey().servers[0], 4), -1);
  EXPECT_EQ(SpeedResult(Survey().servers[40], 4), -1);
}

TEST_F(SpeedReportTest, ReportsWhileTheCaptureThreadLearnsServers) {
  constexpr int kLearned = 30;
  std::thread capture([] {
    for (int i = 0; i < kLearned; ++i) {
      Exchange("198.19.3." + std::to_string(i), static_cast<uint8_t>(i), 10000 + i * 1000);
      std::this_thread::yield();
    }
  });
  for (int report = 0; report < 5; ++report) {
    Survey().firstReportMade = 0;
    test::ReportSpeedTest();
  }
  capture.join();

  ASSERT_EQ(Survey().serverCount, 40 + kLearned);
  for (int i = 0; i < kLearned; ++i) {
    EXPECT_EQ(std::string(Survey().servers[40 + i].ip), "198.19.3." + std::to_string(i));
    EXPECT_STREQ(Survey().servers[40 + i].name, "new speed server");
  }
}

}  // namespace
}  // namespace vantor
