// A peer-to-peer match on the wire, with a speed test of learned servers beside it: reports, log, survey.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "capture/capture.h"
#include "console/console_helpers.h"
#include "live/live_match.h"
#include "match/classifier.h"
#include "match/peer_latency.h"
#include "net/byte_reader.h"
#include "speedtest/speed_servers.h"
#include "support/namespace_capture.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

constexpr int64_t kUsPerMs = 1000;
constexpr int kSampleLatencyMs = 40;
const traffic::Endpoint kLocal{kMonitorAddress, 40000};
const traffic::Endpoint kOpponent{kFarHost, 40001};

// Each report window holds 2000 sequence numbers: a run of messages that ends 200 ms before the
// window's four seconds are up, then, 200 ms after they are up, the message that reports. The margins
// keep the reporting message the same whatever the sender's timing.
constexpr int64_t kFirstMessageMs = 1000;
constexpr int kWindowSpan = 2000;
constexpr int64_t kRunLeadMs = 200;
constexpr int kRunIntervalUs = 1800;
constexpr int64_t kReportAfterMs = 4200;
// 10.0 % gives the first line; 14.0 % moves 4 points (a dot); 15.5 % moves 5.5 (a line). The second
// report passes sequence number 2999, which qualifies the match for the log.
const std::vector<int> kWindowLosses = {200, 280, 310};

// The opponent's start response 40 ms after the local request, the match messages window by window,
// and one latency sample just after the first match message, which lets the monitor count on. One
// sample only: the sender's timing on a busy machine can stretch or shrink any one of them, and a
// second one that differs would print a fluctuation line.
traffic::Road PeerMatchRoad() {
  traffic::Road road;
  uint32_t index = 0x000100;
  road.push_back({0, kLocal, kOpponent, traffic::RequestMessage(kMsgRequestReplace, index)});
  road.push_back({kSampleLatencyMs * kUsPerMs, kOpponent, kLocal, traffic::RequestMessage(kMsgPeerStart, index)});

  int64_t windowStartMs = kFirstMessageMs;
  traffic::AddPeerRun(road, kOpponent, kLocal, {windowStartMs * kUsPerMs, 0, 1, 0, kRunIntervalUs});
  int first = 0;
  int next = 1;
  for (const int lost : kWindowLosses) {
    const int reporting = first + kWindowSpan - 1;
    traffic::AddPeerRun(road, kOpponent, kLocal,
                        {(windowStartMs + kRunLeadMs) * kUsPerMs, static_cast<uint16_t>(next), reporting - next,
                         lost, kRunIntervalUs});
    windowStartMs += kReportAfterMs;
    traffic::AddPeerRun(road, kOpponent, kLocal,
                        {windowStartMs * kUsPerMs, static_cast<uint16_t>(reporting), 1, 0, kRunIntervalUs});
    first += kWindowSpan;
    next = first;
  }
  traffic::AddLatencySamples(road, kLocal, kOpponent, (kFirstMessageMs + 1) * kUsPerMs,
                             (kFirstMessageMs + 2) * kUsPerMs, 1000, kSampleLatencyMs, &index);
  traffic::SortByTime(road);
  return road;
}

// Ten requests to each of two servers that the built-in table does not know: all answered after 30 ms
// by the first, three of them never by the second, the rest after 60 ms.
traffic::Road SpeedTestRoad() {
  traffic::SpeedTestOptions quick;
  quick.servers = {kFarHost};
  quick.requests = 10;
  quick.requestIntervalMs = 50;
  quick.latencyMs = 30;
  traffic::SpeedTestOptions lossy = quick;
  lossy.servers = {kSecondFarHost};
  lossy.latencyMs = 60;
  lossy.lossPercent = 30;
  traffic::Road road = traffic::SpeedTest(quick);
  traffic::Merge(road, traffic::SpeedTest(lossy), 25 * kUsPerMs);
  return road;
}

const std::string kNoTraffic = "[ 0/ 0]  -1/ -1ms";

// The speed test as a capture beside the monitor sees it, with the same capture times: the figures
// that the report must show for a server, "[responses/requests] fastest/average ms".
class SpeedTestWatch {
 public:
  explicit SpeedTestWatch(const std::string& ns) : capture_(ns, "mon0") {
    if (capture_.ok()) reader_ = std::thread([this] { Read(); });
  }
  ~SpeedTestWatch() { Stop(); }
  bool ok() const { return capture_.ok(); }
  void Stop() {
    // The capture hands packets over in blocks: let the last one arrive before the reading stops.
    if (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(5 * kDeliveryDelayMs));
    stopping_ = true;
    if (reader_.joinable()) reader_.join();
  }

  // After Stop.
  std::string Figures(const std::string& server) {
    int responses = 0;
    int fastest = -1;
    int64_t sum = 0;
    for (const auto& [sequence, answeredUs] : answered_[server]) {
      const auto asked = asked_[server].find(sequence);
      if (asked == asked_[server].end()) continue;
      const int ms = static_cast<int>((answeredUs - asked->second) / 1000);
      if (ms <= 0) continue;  // faster than a millisecond counts as unanswered
      ++responses;
      sum += ms;
      if (fastest < 0 || ms < fastest) fastest = ms;
    }
    char text[64];
    std::snprintf(text, sizeof text, "[%2d/%2zu] %3d/%3dms", responses, asked_[server].size(), fastest,
                  responses > 0 ? static_cast<int>(sum / responses) : -1);
    return text;
  }

 private:
  void Read() {
    while (!stopping_) {
      timeval at{};
      const std::optional<std::vector<uint8_t>> frame = capture_.Next(20, &at);
      if (!frame) continue;
      pcap_pkthdr header{};
      header.ts = at;
      header.caplen = header.len = static_cast<bpf_u_int32>(frame->size());
      Datagram d{};
      uint16_t sequence = 0;
      if (DecodeFrame(capture_.LinkType(), &header, frame->data(), &d) != DecodeResult::kOk ||
          !ByteReader{d.payload, static_cast<size_t>(d.payloadLength)}.le16(0, &sequence))
        continue;
      const int64_t us = at.tv_sec * int64_t{1'000'000} + at.tv_usec;
      if (d.dstPort == kSpeedTestPort) asked_[d.dst.Text().c_str()][sequence] = us;
      if (d.srcPort == kSpeedTestPort) answered_[d.src.Text().c_str()][sequence] = us;
    }
  }

  NamespaceCapture capture_;
  std::atomic<bool> stopping_{false};
  std::map<std::string, std::map<uint16_t, int64_t>> asked_;
  std::map<std::string, std::map<uint16_t, int64_t>> answered_;
  std::thread reader_;
};

using PeerMatchTest = LiveMatchTest;

constexpr char kSpeedReportHeading[] = " In-game speed test...... [response/request](Fastest / Average ms)\n";

// The speed test's report falls due within a second or so of the match's end. When it comes first it
// stands, whole, between the match's last loss line and its end; the match's own lines are read
// without it. The report itself is read from the whole output.
std::string WithoutSpeedReport(std::string out) {
  std::string clock;
  const size_t heading = FindClockLine(out, kSpeedReportHeading, 0, &clock);
  if (heading == std::string::npos || heading == 0 || out[heading - 1] != '\n') return out;
  const size_t lastRow = out.find("   ZA,Johannesburg", heading);
  const size_t end = lastRow == std::string::npos ? std::string::npos : out.find('\n', lastRow);
  if (end == std::string::npos) return out;
  return out.erase(heading - 1, end + 1 - (heading - 1));
}

// The speed test goes first, on its own, so its report comes after the match has ended and the
// match's start (which holds the capture thread still for 800 ms) does not bunch its samples up.
TEST_F(PeerMatchTest, MatchIsReportedAndLoggedAndSpeedTestIsSurveyed) {
  MonitorProcess& monitor = StartMonitor(/*scan=*/false);
  SpeedTestWatch watch(net_->MonitorNamespace());
  ASSERT_TRUE(watch.ok());
  // Start-up clears the speed-test samples once more after it has started the capture thread; a
  // request captured before that is forgotten, so give a slow (sanitized) start-up time to get there.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const time_t speedTestAt = time(nullptr);
  ASSERT_TRUE(far_->SendRoad(SpeedTestRoad()));
  ASSERT_TRUE(monitor.WaitForOutput("\nFound a new 42 speed server[198.19.0.3]", 2000)) << monitor.Output();
  watch.Stop();
  EXPECT_NE(monitor.Output().find("\nFound a new 41 speed server[198.19.0.2]"), std::string::npos);

  const time_t startedAt = time(nullptr);
  ASSERT_TRUE(far_->SendRoad(PeerMatchRoad()));
  ASSERT_TRUE(monitor.WaitForOutput("\tMatch ends\n", kMatchEndMs)) << monitor.Output();
  const time_t endedAt = time(nullptr);
  std::string out = WithoutSpeedReport(monitor.Output());

  // The start response: three bells, the announcement and the latency of the start request.
  const std::string address = "\n\n  Opponent: 198.19.0.2:40001 Local 198.18.7.1:40000,  \t/\n";
  const std::string mode = "\tThis is a \x1b[47;31;1mpeer-peer match\x1b[0m";
  const size_t started = out.find("\a\a\a" + address);
  ASSERT_NE(started, std::string::npos) << out;
  const size_t startTime = started + 3 + address.size();
  const std::optional<time_t> shown = ParseDateTime(out.substr(startTime, 19));
  ASSERT_TRUE(shown) << out.substr(started);
  EXPECT_GE(*shown - kMonitorZoneOffsetSeconds, startedAt);
  EXPECT_LE(*shown - kMonitorZoneOffsetSeconds, startedAt + 2);
  const std::string latency = mode + "\tLatency \x1b[40;33;1m";
  ASSERT_EQ(out.compare(startTime + 19, latency.size(), latency), 0) << out.substr(started);
  const std::optional<int> startLatency = NumberAt(out, startTime + 19 + latency.size());
  ASSERT_TRUE(startLatency);
  const std::string bars = std::to_string(*startLatency) + "ms\x1b[0m, Antenna estimated: " +
                           std::to_string(PeerAntennaEstimate(*startLatency)) + " bar";
  EXPECT_EQ(out.compare(startTime + 19 + latency.size(), bars.size(), bars), 0) << out.substr(started);

  // The first match message announces the match again; the first window's line follows it.
  const size_t again = out.find(address, startTime);
  ASSERT_NE(again, std::string::npos) << out;
  const size_t againMode = again + address.size() + 19;
  ASSERT_EQ(out.compare(againMode, mode.size(), mode), 0) << out.substr(again);
  const LossLine first = FindLossLine(out, kFarHost, "10.0", "200/2000", ',', againMode);
  ASSERT_EQ(first.start, againMode + mode.size()) << out.substr(again);
  EXPECT_TRUE(ClockShows(first.clock, startedAt + 5, 2)) << first.clock;

  // The second window moved too little for a line: one dot of the sample's band ends the first line.
  EXPECT_EQ(out.substr(first.end, out.find('\n', first.end) - first.end), LatencyDot(first.latency));
  const LossLine third = FindLossLine(out, kFarHost, "15.5", "310/2000", ',', first.end);
  ASSERT_EQ(third.start, out.find('\n', first.end)) << out.substr(first.end);
  EXPECT_TRUE(ClockShows(third.clock, startedAt + 14, 2)) << third.clock;
  EXPECT_EQ(third.latency, first.latency);
  const std::string histogram =
      "\nServer quality statiscs(<50ms, 50~100, 100~150, 150~200, 200~250, 250~300, >300):  " +
      PrintedHistogram(first.latency) + "\nUTC:";
  EXPECT_EQ(out.compare(third.end, histogram.size(), histogram), 0) << out.substr(third.start);

  const std::vector<std::string> logged = LoggedMatch();
  ASSERT_EQ(logged.size(), 14u);
  ExpectEndTimes(out, logged[0], endedAt);
  // Every column after the time, in the header's order.
  const std::vector<std::string> columns = {
      "peer-peer match",
      "ID",
      "400",
      "/",
      "198.19.0.2",
      "0",
      "0",
      // The first match message announced the match again, which put the antenna estimate back to 2.
      "2 bar",
      std::to_string(first.latency) + " ms",
      "Home_or_Away",
      "0 matches",
      "team_name",
      LoggedHistogram(first.latency),
  };
  EXPECT_EQ(std::vector<std::string>(logged.begin() + 1, logged.end()), columns);

  // The speed test's report, after more than 20 s of quiet: the built-in servers saw nothing, the
  // learned ones what the capture saw.
  const std::string lastLine = "   ZA,Johannesburg" + kNoTraffic + "  new speed server" + watch.Figures(kFarHost) +
                               "  new speed server" + watch.Figures(kSecondFarHost) + "\n";
  ASSERT_TRUE(monitor.WaitForOutput(lastLine, 12000)) << monitor.Output();
  out = monitor.Output();
  const std::string heading = kSpeedReportHeading;
  std::string clock;
  const size_t report = FindClockLine(out, heading, 0, &clock);
  ASSERT_NE(report, std::string::npos) << out;
  ASSERT_EQ(out[report - 1], '\n');
  EXPECT_TRUE(ClockShows(clock, speedTestAt + 22, 2)) << clock;
  const std::vector<std::string> table = Split(out.substr(report + 9 + heading.size()), '\n');
  ASSERT_GE(table.size(), 14u) << out.substr(report);
  EXPECT_EQ(table[0], "         Hong Kong" + kNoTraffic + "          Changhua" + kNoTraffic + "        JPN, Osaka" +
                          kNoTraffic);
  // 40 built-in servers: 13 lines of three, then the last one shares its line with the learned two.
  for (size_t i = 0; i < 13; ++i) {
    size_t quiet = 0;
    for (size_t at = table[i].find(kNoTraffic); at != std::string::npos; at = table[i].find(kNoTraffic, at + 1))
      ++quiet;
    EXPECT_EQ(quiet, 3u) << table[i];
  }
  EXPECT_EQ(table[13] + "\n", lastLine);
  // What the wire carried: every request of the first server answered, three of the second's not.
  EXPECT_EQ(watch.Figures(kFarHost).substr(0, 8), "[10/10] ");
  EXPECT_EQ(watch.Figures(kSecondFarHost).substr(0, 8), "[ 7/10] ");
}

}  // namespace
}  // namespace vantor::test
