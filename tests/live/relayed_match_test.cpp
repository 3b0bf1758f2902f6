// Relayed matches on the wire: pairing, port scan, server probes, group losses, the log or the cancellation.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/colors.h"
#include "live/live_match.h"
#include "probe/latency_window.h"
#include "support/tcp_listener.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

constexpr uint16_t kServerPort = 30001;
// The scan takes about three seconds; the first successful probe comes within two seconds of the pairing.
constexpr int kScanMs = 10000;
constexpr int kFirstLatencyMs = 8000;
const std::string kFirstLatency = "\n\tLatency to the server: \x1b[40;33;1m";
const std::string kCancelled = "\t5 seconds without receiving UDP message. Match is canceled or changed to TCP";
const std::string kLossMark = "ms, Lose:";
// A TCP connect across the veth pair completes within a few milliseconds even under a sanitizer.
constexpr int kVethProbeMs = 9;
constexpr int kRelaySampleLatencyMs = 100;

class RelayedMatchTest : public LiveMatchTest {
 protected:
  // The local game's pairing message to the server, on its own.
  bool SendPairing() {
    traffic::RelayedMatchOptions pairing;
    pairing.groups = 0;
    return far_->SendRoad(traffic::RelayedMatch(pairing));
  }

  // The server's groups, one message a millisecond (256 ms a group), with one latency sample of
  // 100 ms just after the first: the probes across the veth measure 0 ms, which the meter does not
  // take for a latency. A single sample, as the sender's timing on a busy machine can stretch or
  // shrink any one of them (and one measured as 0 ms would stop the reports), and a second one that
  // differs would print a fluctuation line.
  traffic::Road ServerGroups(int groups, const std::vector<int>& lost, int lostPerGroup) {
    traffic::RelayedMatchOptions road;
    road.pairing = false;
    road.groups = groups;
    road.lostInGroup = lost;
    road.lostPerGroup = lostPerGroup;
    road.messageIntervalUs = 1000;
    road.sampleIntervalMs = 60000;
    road.latencyMs = kRelaySampleLatencyMs;
    return traffic::RelayedMatch(road);
  }

  // The announcement of the relayed match: bell, address line, time line, mode line.
  void ExpectAnnouncement(const std::string& out, time_t pairedAt) {
    const std::string address = "\a\n\n  Opponent: 198.19.0.2:30001 Local 198.18.7.1:40000,  \t/\n";
    const size_t at = out.find(address);
    ASSERT_NE(at, std::string::npos) << out;
    const std::optional<time_t> shown = ParseDateTime(out.substr(at + address.size(), 19));
    ASSERT_TRUE(shown) << out.substr(at);
    EXPECT_GE(*shown - kMonitorZoneOffsetSeconds, pairedAt - 1);
    EXPECT_LE(*shown - kMonitorZoneOffsetSeconds, pairedAt + 2);
    EXPECT_EQ(out.substr(at + address.size() + 19).rfind(
                  "\tThis match is forwarded by server \x1b[47;34;1m (peer-server-peer)\x1b[0m", 0),
              0u)
        << out.substr(at);
    EXPECT_EQ(out.find(address, at + 1), std::string::npos) << "announced once";
  }
};

// Losses induced per group and what the meter reports at each group change. The first report comes
// at the second message of group 2 (two group changes are needed), so it counts group 1 and two
// messages more: 26 lost shows as 24. The second report counts group 2 but for the message that the
// first took: 26 lost shows as 27. From then on each report shows its group exactly.
struct GroupReport {
  const char* rate;    // "" when the report is a "_" mark
  const char* lostOf;
};
const std::vector<int> kGroupLosses = {26, 26, 26, 34, 33, 0, 7, 244, 243, 128};
constexpr int kLaterGroupLoss = 128;
constexpr int kGroups = 27;  // the report at the 25th group change confirms the match
const std::vector<GroupReport> kReports = {
    {"9.4", "24/256"},    // first line of the match
    {"", ""},             // 27 lost, 10.5 %: within 3 points of 9.4
    {"", ""},             // 26 lost, 10.2 %
    {"13.3", "34/256"},   // 3.9 points up
    {"", ""},             // 33 lost, 12.9 %: 0.4 points
    {"0.0", "0/256"},     // a whole group
    {"", ""},             // 7 lost, 2.7 %: 2.7 points
    {"", ""},             // 244 lost, 95.3 %: never worth a line
    {"94.9", "243/256"},  // 243 lost: the highest loss that gets a line
    {"50.0", "128/256"},
    // groups 11 to 26 lose 128 each: a mark each; group 27 is never reported
};

TEST_F(RelayedMatchTest, ScannedServerMatchIsConfirmedMeasuredAndLogged) {
  std::optional<TcpListener> firstMatch(std::in_place, net_->FarNamespace(), kFarHost, 30500);
  std::optional<TcpListener> secondMatch(std::in_place, net_->FarNamespace(), kFarHost, 31700);
  ASSERT_TRUE(firstMatch->ok() && secondMatch->ok());
  MonitorProcess& monitor = StartMonitor(/*scan=*/true);

  const time_t pairedAt = time(nullptr);
  ASSERT_TRUE(SendPairing());
  ASSERT_TRUE(monitor.WaitForOutput("\n\tServer 198.19.0.2 is holding \x1b[40;33;1m2 matches\x1b[0m", kScanMs))
      << monitor.Output();
  ASSERT_TRUE(monitor.WaitForOutput(kFirstLatency, kFirstLatencyMs)) << monitor.Output();
  // The scan connected to both; the first latency came from probing one of them.
  EXPECT_TRUE(firstMatch->WaitForAccepted(1) && secondMatch->WaitForAccepted(1));
  for (int i = 0; i < 400 && firstMatch->Accepted() + secondMatch->Accepted() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(firstMatch->Accepted() + secondMatch->Accepted(), 3);
  // From now on every probe fails (a red X each), so the monitor's window of six successful probes
  // never closes: its 0 ms average would stop the loss reports, the sample's latency keeps them going.
  firstMatch.reset();
  secondMatch.reset();
  const std::string probed = monitor.Output();
  int dots = 0;
  for (size_t at = probed.find(console::kDotUnder25, probed.find(kFirstLatency)); at != std::string::npos;
       at = probed.find(console::kDotUnder25, at + 1))
    ++dots;
  ASSERT_LT(dots, 6) << "the monitor's first window closed before the groups were sent";
  const size_t beforeGroups = probed.size();
  ASSERT_TRUE(far_->SendRoad(ServerGroups(kGroups, kGroupLosses, kLaterGroupLoss)));

  ASSERT_TRUE(monitor.WaitForOutput("\tMatch ends\n", kMatchEndMs)) << monitor.Output();
  const time_t endedAt = time(nullptr);
  const std::string out = monitor.Output();
  ExpectAnnouncement(out, pairedAt);

  // Probes across the veth take next to no time.
  const size_t firstLatency = out.find(kFirstLatency);
  const std::optional<int> firstProbe = NumberAt(out, firstLatency + kFirstLatency.size());
  ASSERT_TRUE(firstProbe) << out.substr(firstLatency);
  EXPECT_LE(*firstProbe, kVethProbeMs);
  char shownLatency[8];
  std::snprintf(shownLatency, sizeof shownLatency, "%-3d", *firstProbe);
  const std::string firstLatencyLine = kFirstLatency + shownLatency + "ms\x1b[0m, Antenna estimated: " +
                                       std::to_string(AntennaBars(*firstProbe)) + " bar";
  EXPECT_EQ(out.compare(firstLatency, firstLatencyLine.size(), firstLatencyLine), 0) << out.substr(firstLatency);
  EXPECT_EQ(out.find(kFirstLatency, firstLatency + 1), std::string::npos) << "first latency announced once";
  EXPECT_NE(out.find(console::kFailedProbeMark, beforeGroups), std::string::npos) << out;

  const size_t confirming = out.find("\a\x1b[40;33;1m*****Confirming*****\x1b[0m");
  ASSERT_NE(confirming, std::string::npos) << out;
  EXPECT_GE(confirming, beforeGroups);
  EXPECT_EQ(out.find("*****Confirming*****", confirming + 12), std::string::npos) << "confirmed once";
  // The 100 ms sample follows the probes' 0 ms: the classifier's fluctuation line, before any loss
  // was reported.
  std::string clock;
  const size_t fluctuation = FindClockLine(out, " 198.19.0.2, ", confirming, &clock);
  ASSERT_NE(fluctuation, std::string::npos) << out;
  const std::optional<int> sampled = NumberAt(out, fluctuation + 22);
  ASSERT_TRUE(sampled) << out.substr(fluctuation);
  ASSERT_GT(*sampled, 0);
  const std::string fluctuationEnd = "ms, -1.0% network fluctuation";
  EXPECT_EQ(out.compare(fluctuation + 25, fluctuationEnd.size(), fluctuationEnd), 0) << out.substr(fluctuation);

  // Every report in order: its line, or the marks that continue the line before it.
  size_t lineEnd = confirming;
  int marks = 0;
  int lines = 0;
  auto expectMarks = [&](int expected) {
    EXPECT_EQ(MarksOnLine(out, lineEnd, '_'), expected) << "after report line " << lines << "\n" << out;
  };
  for (const GroupReport& report : kReports) {
    if (report.rate[0] == '\0') {
      ++marks;
      continue;
    }
    if (lines > 0) expectMarks(marks);
    const LossLine line = FindLossLine(out, kFarHost, report.rate, report.lostOf, ' ', lineEnd);
    ASSERT_NE(line.start, std::string::npos) << "no line " << report.rate << "% " << report.lostOf << " after "
                                             << out.substr(lineEnd);
    EXPECT_TRUE(ClockShows(line.clock, pairedAt + 5, 5)) << line.clock;
    EXPECT_EQ(line.latency, *sampled);
    lineEnd = line.end;
    ++lines;
    marks = 0;
  }
  expectMarks(marks + (kGroups - 1 - static_cast<int>(kReports.size())));
  size_t lossLines = 0;
  for (size_t at = out.find(kLossMark); at != std::string::npos; at = out.find(kLossMark, at + 1)) ++lossLines;
  EXPECT_EQ(lossLines, static_cast<size_t>(lines)) << out;

  // The one sample; failed probes count nowhere.
  EXPECT_NE(out.find("\nServer quality statiscs(<50ms, 50~100, 100~150, 150~200, 200~250, 250~300, >300):  " +
                     PrintedHistogram(*sampled) + "\nUTC:"),
            std::string::npos)
      << out;

  const std::vector<std::string> logged = LoggedMatch();
  ASSERT_EQ(logged.size(), 14u);
  ExpectEndTimes(out, logged[0], endedAt);
  // Every column after the time, in the header's order.
  const std::vector<std::string> columns = {
      "forwarded by server",
      "ID",
      "400",
      "/",
      "198.19.0.2",
      "0",
      "0",
      std::to_string(AntennaBars(*firstProbe)) + " bar",
      std::to_string(*sampled) + " ms",
      "Home_or_Away",
      "2 matches",
      "team_name",
      LoggedHistogram(*sampled),
  };
  EXPECT_EQ(std::vector<std::string>(logged.begin() + 1, logged.end()), columns);
  EXPECT_EQ(out.find(kCancelled), std::string::npos);
}

// 24 groups give 24 group changes, one short of confirming: the match ends without a log line.
TEST_F(RelayedMatchTest, UnconfirmedMatchIsCancelledWithoutLogLine) {
  std::optional<TcpListener> server(std::in_place, net_->FarNamespace(), kFarHost, kServerPort);
  ASSERT_TRUE(server->ok());
  MonitorProcess& monitor = StartMonitor(/*scan=*/false);

  const time_t pairedAt = time(nullptr);
  ASSERT_TRUE(SendPairing());
  // Without the scan the monitor probes the match's own port.
  ASSERT_TRUE(monitor.WaitForOutput(kFirstLatency, kFirstLatencyMs)) << monitor.Output();
  EXPECT_TRUE(server->WaitForAccepted(1));
  server.reset();  // as above: no window of probes, the samples give the latency
  ASSERT_TRUE(far_->SendRoad(ServerGroups(24, {}, 26)));

  ASSERT_TRUE(monitor.WaitForOutput(kCancelled, kMatchEndMs)) << monitor.Output();
  const std::string out = monitor.Output();
  ExpectAnnouncement(out, pairedAt);
  EXPECT_NE(out.find("\a\x1b[40;33;1m*****Confirming*****\x1b[0m"), std::string::npos) << out;
  EXPECT_EQ(out.find(" is holding "), std::string::npos) << "no scan";
  // Until a scan has finished, failed probes print nothing.
  EXPECT_EQ(out.find(console::kFailedProbeMark, out.find(kFirstLatency)), std::string::npos) << out;

  const LossLine line = FindLossLine(out, kFarHost, "9.4", "24/256", ' ', 0);
  ASSERT_NE(line.start, std::string::npos) << out;
  // 23 reports: the line, then 22 marks for the groups that lost 27 and 26.
  EXPECT_EQ(MarksOnLine(out, line.end, '_'), 22) << out;
  EXPECT_EQ(out.find(kLossMark, line.end), std::string::npos) << out;

  std::string clock;
  const size_t cancelled = FindClockLine(out, kCancelled, line.end, &clock);
  ASSERT_NE(cancelled, std::string::npos) << out;
  EXPECT_TRUE(ClockShows(clock, pairedAt + 12, 4)) << clock;
  EXPECT_EQ(out.find("Match ends"), std::string::npos);
  EXPECT_EQ(out.find("Server quality statiscs"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

}  // namespace
}  // namespace vantor::test
