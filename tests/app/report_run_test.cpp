// The reports of a run, as the player gets them from the built program: the findings of a capture file's
// analysis, the summary line, the progress line on a terminal, the page made from event files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/capture_file.h"
#include "support/frames.h"
#include "support/program_run.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

constexpr int64_t kStartUs = 1'700'000'000'000'000;
const std::filesystem::path kGolden = std::filesystem::path(__FILE__).parent_path() / "../data/golden";

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// An Ethernet frame of one datagram.
std::vector<uint8_t> EthernetFrame(const traffic::Endpoint& from, const traffic::Endpoint& to,
                                   std::vector<uint8_t> payload) {
  FrameSpec spec = UdpDatagram(from.address, from.port, to.address, to.port, std::move(payload));
  spec.linkType = kDltRaw;
  return WithLinkHeader(kDltEthernet, BuildUdpFrame(spec));
}

// Frames of the traffic tool's roads, one after the other.
struct Recording {
  std::vector<TimedFrame> frames;
  // Adds the road offsetUs after the recording's start; returns the offset of its last datagram.
  int64_t Add(const traffic::Road& road, int64_t offsetUs) {
    for (const traffic::TimedDatagram& d : road)
      frames.push_back({kStartUs + offsetUs + d.atUs, EthernetFrame(d.from, d.to, d.payload)});
    return road.empty() ? offsetUs : offsetUs + road.back().atUs;
  }
};

std::string UtcDateTime(int64_t us) {
  const time_t seconds = static_cast<time_t>(us / 1'000'000);
  tm broken{};
  gmtime_r(&seconds, &broken);
  char text[32];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &broken);
  return text;
}

// A relayed match that is logged, a peer-to-peer match too short for the log (500 of the 2999 messages
// it needs), a relayed match silent before it was confirmed (6 groups, 25 are needed), and 5 name
// lookups (UDP port 53) the capture filter leaves out: 3 matches, 1 logged, 2 not, each with its reason.
TEST(AnalysisFindingsTest, StandardErrorSaysWhatTheAnalysisFound) {
  Recording recording;
  traffic::RelayedMatchOptions logged;
  logged.server = {"198.19.0.2", 30001};
  logged.groups = 30;
  int64_t at = recording.Add(traffic::RelayedMatch(logged), 0);
  traffic::PeerMatchOptions peer;
  peer.opponent = {"198.19.0.3", 40001};
  peer.messages = 500;
  at = recording.Add(traffic::PeerMatch(peer), at + 60'000'000);
  const int64_t peerLastUs = kStartUs + at;
  traffic::RelayedMatchOptions cancelled;
  cancelled.server = {"198.19.0.4", 30002};
  cancelled.groups = 6;
  at = recording.Add(traffic::RelayedMatch(cancelled), at + 60'000'000);
  const int64_t cancelledLastUs = kStartUs + at;
  for (int i = 0; i < 5; ++i)
    recording.frames.push_back({kStartUs + at + 1000 * (i + 1),
                                EthernetFrame({"198.18.7.1", static_cast<uint16_t>(40000 + i)}, {"198.19.9.9", 53},
                                              {1, 2, 3})});
  TempDir dir;
  std::string error;
  ASSERT_TRUE(WritePcapFile(FileIn(dir, "three.pcap"), kDltEthernet, recording.frames, &error)) << error;

  const ProgramRun run = RunMonitorProgram({"-r", "three.pcap"}, dir.path());
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0);
  const size_t frames = recording.frames.size();
  // Each match not logged ends at its last datagram.
  EXPECT_EQ(run.err, "Analysed three.pcap: " + std::to_string(frames) + " frames read, " + std::to_string(frames - 5) +
                         " game datagrams, 3 matches found, 1 logged, 2 not logged\n"
                         "  198.19.0.3:40001 ended " + UtcDateTime(peerLastUs) +
                         ", not logged: too short to be logged\n"
                         "  198.19.0.4:30002 ended " + UtcDateTime(cancelledLastUs) +
                         ", not logged: cancelled before it was confirmed\n");
  EXPECT_EQ(Count(run.out, "\tMatch ends\n"), 1u);
}

// --summary adds one line after each "Match ends" and changes nothing else of the console.
TEST(SummaryOptionTest, OneLineAfterEachMatchEndAndNothingElse) {
  TempDir dir;
  std::filesystem::copy_file(kGolden / "matches.pcap", FileIn(dir, "matches.pcap"));
  const ProgramRun run = RunMonitorProgram({"--summary", "-r", "matches.pcap"}, dir.path());
  ASSERT_TRUE(run.finished);
  std::string withoutSummaries;
  std::vector<std::string> summaries;
  size_t start = 0;
  while (start < run.out.size()) {
    const size_t end = run.out.find('\n', start);
    const std::string line = run.out.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
    if (line.rfind("Match summary: ", 0) == 0) {
      EXPECT_NE(withoutSummaries.rfind("\tMatch ends\n"), std::string::npos);
      EXPECT_EQ(withoutSummaries.size() - withoutSummaries.rfind("\tMatch ends\n"), 12u) << "right below the end";
      summaries.push_back(line);
    } else {
      withoutSummaries += line;
    }
    start = end == std::string::npos ? run.out.size() : end + 1;
  }
  EXPECT_EQ(withoutSummaries, ReadWholeFile((kGolden / "expected_output.txt").string()));
  std::string flat;
  for (int i = 0; i < 24; ++i) flat += "\u2581";
  // The recording has no probes: the relayed match has no latency; the peer-to-peer one 108 samples of 40 ms.
  EXPECT_EQ(summaries, (std::vector<std::string>{
                           "Match summary: 0:11, no latency samples, loss 5.1% (506/9984)\n",
                           "Match summary: 1:48, latency 40/40/40/40 ms (min/median/p95/max), jitter 0 ms, "
                           "loss 2% (63/3148) " + flat + "\n"}));
}

// The program with standard error on a terminal (standard output to a file); what the terminal showed.
std::string RunWithTerminalForErrors(const std::vector<std::string>& args, const std::string& workDir) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  std::string shown;
  // The terminal is read while the program runs, so it never waits for room to write.
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<size_t>(n));
  });
  ProgramSetting setting;
  setting.errFd = slave;
  RunMonitorProgram(args, workDir, 30000, setting);
  close(slave);  // the last writer gone, the reader sees the end (EIO)
  reader.join();
  close(master);
  return shown;
}

TEST(ProgressLineTest, OnlyOnATerminalAndErasedWhenDone) {
  TempDir dir;
  std::filesystem::copy_file(kGolden / "matches.pcap", FileIn(dir, "matches.pcap"));
  const std::string shown = RunWithTerminalForErrors({"-r", "matches.pcap"}, dir.path());
  const size_t progress = shown.find("\r\x1b[KReading matches.pcap: ");
  ASSERT_NE(progress, std::string::npos) << shown;
  EXPECT_NE(shown.find(" of 1.3 MB (", progress), std::string::npos) << shown;
  EXPECT_NE(shown.find(" frames, ", progress), std::string::npos) << shown;
  // Erased before the findings, which start on a clean line.
  const size_t findings = shown.find("Analysed matches.pcap: ");
  ASSERT_NE(findings, std::string::npos) << shown;
  EXPECT_EQ(shown.substr(findings - 4, 4), "\r\x1b[K") << shown;
  EXPECT_EQ(shown.find("Reading", findings), std::string::npos);

  // Not a terminal: the findings alone (the golden test holds them exactly).
  const ProgramRun run = RunMonitorProgram({"-r", "matches.pcap"}, dir.path());
  EXPECT_EQ(run.err.find("Reading"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
}

// The page written at the end of an analysis with --html is the page --report makes from the same run's
// events, and several event files make one page of all their matches.
TEST(ReportFromEventsTest, SamePageFromRecordsAndFromEventsAndOnePageForManyFiles) {
  TempDir dir;
  std::filesystem::copy_file(kGolden / "matches.pcap", FileIn(dir, "matches.pcap"));
  const ProgramRun run = RunMonitorProgram({"--json", "ev.jsonl", "--html", "live.html", "-r", "matches.pcap"}, dir.path());
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0);
  const std::string live = ReadWholeFile(FileIn(dir, "live.html"));
  EXPECT_EQ(Count(live, "<section class=\"match\""), 3u);

  const ProgramRun report = RunMonitorProgram({"--report", "again.html", "ev.jsonl"}, dir.path());
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(report.out, "Report of 3 matches from 1 event files written to again.html\n");
  EXPECT_EQ(ReadWholeFile(FileIn(dir, "again.html")), live);

  std::filesystem::copy_file(FileIn(dir, "ev.jsonl"), FileIn(dir, "ev2.jsonl"));
  const ProgramRun two = RunMonitorProgram({"--report", "two.html", "ev.jsonl", "ev2.jsonl"}, dir.path());
  EXPECT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(Count(ReadWholeFile(FileIn(dir, "two.html")), "<section class=\"match\""), 6u);

  const ProgramRun missing = RunMonitorProgram({"--report", "none.html", "absent.jsonl"}, dir.path());
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("Unable to read the event file absent.jsonl: No such file or directory"),
            std::string::npos)
      << missing.err;
  EXPECT_FALSE(std::filesystem::exists(FileIn(dir, "none.html")));
}

// A week of monitoring can hold more matches than a page keeps: the page and standard error say how many
// earlier ones are left out (they were dropped without a word), and a page that keeps them all says nothing.
TEST(ReportFromEventsTest, APageOfTheLastMatchesSaysHowManyEarlierOnesAreLeftOut) {
  TempDir dir;
  const std::string end = R"({"type":"match_end","schema":1,"time":"2023-11-14T22:13:36.000000Z","mode":"relayed",)"
                          R"("opponent_address":"198.19.0.2","opponent_port":30001,"logged":true})";
  for (const int matches : {5000, 5003}) {
    SCOPED_TRACE(matches);
    {
      std::ofstream events(FileIn(dir, "week.jsonl"), std::ios::trunc);
      for (int i = 0; i < matches; ++i) events << end << "\n";
    }
    const ProgramRun report = RunMonitorProgram({"--report", "week.html", "week.jsonl"}, dir.path(), 120000);
    ASSERT_TRUE(report.finished);
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.out, "Report of 5000 matches from 1 event files written to week.html\n");
    const std::string said = "The report keeps the last 5000 matches: the 3 before them are left out\n";
    const std::string page = ReadWholeFile(FileIn(dir, "week.html"));
    const std::string note = "The report keeps the last 5000 matches; 3 earlier ones are left out.";
    EXPECT_EQ(report.err, matches > 5000 ? said : "");
    EXPECT_EQ(page.find(note) != std::string::npos, matches > 5000);
    EXPECT_EQ(page.find("are left out") != std::string::npos, matches > 5000);
  }
}

}  // namespace
}  // namespace vantor::test
