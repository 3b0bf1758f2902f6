// Several consoles playing at once, analysed with -r as a household's or a venue's capture: each station's
// match apart, with its own announcement, loss lines, latency, log line and events.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/capture_file.h"
#include "support/frames.h"
#include "support/household_capture.h"
#include "support/program_run.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

using Json = nlohmann::json;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Label(const Road& road) { return std::string("[") + (road.label ? road.label : road.local) + "] "; }

// A run of the monitor over the roads, and what it wrote.
struct Analysis {
  ProgramRun run;
  std::string log;
  std::vector<std::string> events;
};

Analysis Analyse(const std::vector<Road>& roads, std::vector<std::string> options = {}) {
  TempDir dir;
  Household capture;
  // Another program's datagram first, so that every run's once-a-second ticks fall at the same times.
  capture.AddDatagram(0, {"198.51.100.1", 9}, {"198.51.100.2", 9}, std::vector<uint8_t>(24, 0x5a));
  for (const Road& road : roads) capture.Add(road);
  capture.Write(FileIn(dir, "household.pcap"));
  options.insert(options.end(), {"--json", "events.jsonl", "-r", "household.pcap"});
  Analysis analysis;
  analysis.run = RunMonitorProgram(options, dir.path());
  analysis.log = ReadWholeFile(FileIn(dir, "matchlog.csv"));
  analysis.events = Lines(ReadWholeFile(FileIn(dir, "events.jsonl")));
  return analysis;
}

// The loss and fluctuation lines of the console that name the opponent or server, without their label and
// without the marks after them (another station's dots may follow on the same line).
std::vector<std::string> LinesNaming(const std::string& out, const std::string& remote, const std::string& label) {
  static const std::regex kLine(
      R"(^(\[[^\]]+\] )?(\d\d:\d\d:\d\d (\x1b\[;;1m)?([0-9.]+)(\x1b\[0m)?, .*?(Lose:\x1b\[;;1m[0-9.]+%\x1b\[0m \d+/\d+|network fluctuation)))");
  std::vector<std::string> found;
  // Labels begin with the second station's first line; every line of a match has one from then on.
  bool labelled = false;
  for (const std::string& line : Lines(out)) {
    labelled = labelled || (line.starts_with("[") && line.find("] ") != std::string::npos);
    std::smatch m;
    if (!std::regex_search(line, m, kLine) || m[4].str() != remote) continue;
    EXPECT_EQ(m[1].str(), labelled ? label : "") << "the line names its station: " << line;
    found.push_back(m[2].str());
  }
  return found;
}

std::vector<std::string> LogLinesNaming(const std::string& log, const std::string& remote) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(log))
    if (line.find("," + remote + ",") != std::string::npos) found.push_back(line);
  return found;
}

std::vector<std::string> EventsOf(const std::vector<std::string>& events, const std::string& station) {
  std::vector<std::string> found;
  for (const std::string& line : events)
    if (line.find("\"station\":\"" + station + "\"") != std::string::npos) found.push_back(line);
  return found;
}

// Each station's matches show and log exactly what they show and log when the station plays alone: its
// own announcements, loss lines, latency, log line and events, every line of it labelled with its
// station, and no line made of another station's values.
void CheckEachStationAsIfAlone(const std::vector<Road>& roads, const Analysis& together,
                               const std::vector<std::string>& options = {}) {
  std::map<std::string, std::vector<Road>> byStation;
  for (const Road& road : roads) byStation[road.local].push_back(road);
  EXPECT_EQ(Count(together.run.out, "\tMatch ends\n"), roads.size()) << together.run.out;
  size_t events = 0;
  for (const auto& [station, own] : byStation) {
    SCOPED_TRACE(station);
    const Analysis alone = Analyse(own, options);
    ASSERT_EQ(alone.run.status, 0) << alone.run.err;
    EXPECT_EQ(alone.run.out.find("[" + station + "]"), std::string::npos) << "one station alone has no label";
    for (const Road& road : own) {
      SCOPED_TRACE(road.remote);
      const std::string opponent = std::string("Opponent: ") + road.remote + ":" + (road.relayed ? "30001" : "40001") +
                                   " Local " + road.local + ":40000";
      EXPECT_EQ(Count(together.run.out, opponent), Count(alone.run.out, opponent)) << together.run.out;
      // The first station's first match may be announced before a second station shows up: unlabelled.
      if (std::string(road.local) != roads[0].local) {
        EXPECT_GE(Count(together.run.out, "\n\n" + Label(road) + "  " + opponent), 1u) << together.run.out;
      }
      const std::vector<std::string> lines = LinesNaming(together.run.out, road.remote, Label(road));
      EXPECT_FALSE(lines.empty()) << "its loss is shown:\n" << together.run.out;
      EXPECT_EQ(lines, LinesNaming(alone.run.out, road.remote, ""));
      EXPECT_EQ(LogLinesNaming(together.log, road.remote), LogLinesNaming(alone.log, road.remote));
      EXPECT_EQ(LogLinesNaming(together.log, road.remote).size(), 1u) << together.log;
    }
    EXPECT_EQ(EventsOf(together.events, station), EventsOf(alone.events, station));
    events += EventsOf(together.events, station).size();
  }
  EXPECT_EQ(events, together.events.size()) << "every event has its station";
}

struct HouseholdCase {
  const char* what;
  std::vector<Road> roads;
};

TEST(StationsTest, EachConsolesMatchIsShownAndLoggedApart) {
  const HouseholdCase cases[] = {
      {"two consoles in peer-to-peer matches at once",
       {{"198.18.7.10", "198.19.7.3", false, 40, 10, 0}, {"198.18.7.11", "198.19.7.9", false, 120, 0, 300'000}}},
      {"a relayed match beside a peer-to-peer one",
       {{"198.18.7.10", "198.19.7.3", false, 40, 10, 0}, {"198.18.7.11", "198.19.0.2", true, 40, 10, 500'000}}},
      {"one console's second match while another's first goes on",
       {{"198.18.7.10", "198.19.7.3", false, 40, 10, 0},
        {"198.18.7.11", "198.19.7.9", false, 120, 0, 5'000'000},
        {"198.18.7.11", "198.19.7.5", false, 20, 0, 125'000'000}}},
  };
  for (const HouseholdCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Analysis together = Analyse(c.roads);
    ASSERT_TRUE(together.run.finished);
    EXPECT_EQ(together.run.status, 0) << together.run.err;
    EXPECT_NE(together.run.err.find(std::to_string(c.roads.size()) + " matches found, " +
                                    std::to_string(c.roads.size()) + " logged, 0 not logged"),
              std::string::npos)
        << together.run.err;
    CheckEachStationAsIfAlone(c.roads, together);
    // The findings count each station's matches.
    std::map<std::string, int> perStation;
    for (const Road& road : c.roads) ++perStation[road.local];
    for (const auto& [station, matches] : perStation)
      EXPECT_NE(together.run.err.find("\n  " + station + ": " + std::to_string(matches) +
                                      (matches == 1 ? " match" : " matches") + " found, " + std::to_string(matches) +
                                      " logged, 0 not logged\n"),
                std::string::npos)
          << together.run.err;
  }
}

TEST(StationsTest, ANamedStationHasItsLabelAndALogOfItsOwn) {
  TempDir dir;
  Household capture;
  const std::vector<Road> roads = {{"198.18.7.10", "198.19.7.3", false, 40, 10, 0, "sofa"},
                                   {"198.18.7.11", "198.19.7.9", false, 120, 0, 300'000}};
  for (const Road& road : roads) capture.Add(road);
  capture.Write(FileIn(dir, "household.pcap"));
  const ProgramRun run = RunMonitorProgram({"--station", "sofa=198.18.7.10", "-r", "household.pcap"}, dir.path());
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> sofa = Lines(ReadWholeFile(FileIn(dir, "matchlog-sofa.csv")));
  const std::vector<std::string> rest = Lines(ReadWholeFile(FileIn(dir, "matchlog.csv")));
  // The same columns in both; each holds its own station's match alone.
  ASSERT_EQ(sofa.size(), 2u);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(sofa[0], rest[0]);
  EXPECT_NE(sofa[1].find(",198.19.7.3,"), std::string::npos) << sofa[1];
  EXPECT_NE(rest[1].find(",198.19.7.9,"), std::string::npos) << rest[1];
  // Named, the station is labelled from its first line on.
  EXPECT_EQ(run.out.find("\n\n  Opponent"), std::string::npos) << run.out;
  EXPECT_EQ(LinesNaming(run.out, "198.19.7.3", "[sofa] ").empty(), false);
  EXPECT_EQ(LinesNaming(run.out, "198.19.7.9", "[198.18.7.11] ").empty(), false);
}

TEST(StationsTest, ANamedStationsEventsCarryItsName) {
  const std::vector<Road> roads = {{"198.18.7.10", "198.19.7.3", false, 40, 10, 0, "sofa"}};
  const Analysis named = Analyse(roads, {"--station", "sofa=198.18.7.10"});
  ASSERT_FALSE(named.events.empty());
  for (const std::string& line : named.events)
    EXPECT_NE(line.find("\"station\":\"198.18.7.10\",\"station_name\":\"sofa\""), std::string::npos) << line;
}

TEST(StationsTest, TheReportGroupsTheMatchesByStationAndShowsOneStationAlone) {
  TempDir dir;
  Household capture;
  for (const Road& road : {Road{"198.18.7.10", "198.19.7.3", false, 40, 10, 0},
                           Road{"198.18.7.11", "198.19.7.9", false, 120, 0, 300'000}})
    capture.Add(road);
  capture.Write(FileIn(dir, "household.pcap"));
  const ProgramRun run = RunMonitorProgram(
      {"--station", "sofa=198.18.7.10", "--json", "events.jsonl", "-r", "household.pcap"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const struct {
    std::vector<std::string> only;
    bool sofa;
    bool other;
    bool grouped;
  } cases[] = {
      {{}, true, true, true},
      {{"--only-station", "sofa"}, true, false, false},
      {{"--only-station", "198.18.7.10"}, true, false, false},
      {{"--only-station", "198.18.7.11"}, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.only.empty() ? "every station" : c.only[1]);
    std::vector<std::string> args = c.only;
    args.insert(args.end(), {"--report", "page.html", "events.jsonl"});
    const ProgramRun report = RunMonitorProgram(args, dir.path());
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string page = ReadWholeFile(FileIn(dir, "page.html"));
    EXPECT_EQ(page.find("198.19.7.3") != std::string::npos, c.sofa);
    EXPECT_EQ(page.find("198.19.7.9") != std::string::npos, c.other);
    EXPECT_EQ(page.find("History by station") != std::string::npos, c.grouped);
    EXPECT_EQ(page.find("<th>Station</th>") != std::string::npos, c.grouped);
    if (c.grouped) {
      EXPECT_NE(page.find("<td>sofa</td>"), std::string::npos);
    }
  }
}

TEST(StationsTest, StationNamesThatWouldNotMakeAFileNameAreRefused) {
  for (const char* bad : {"so fa=198.18.7.10", "../x=198.18.7.10", "sofa=notanaddress", "=198.18.7.10",
                          "a,b=198.18.7.10", "sofa"}) {
    SCOPED_TRACE(bad);
    TempDir dir;
    const ProgramRun run = RunMonitorProgram({"--station", bad, "-r", "none.pcap"}, dir.path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--station"), std::string::npos) << run.err;
  }
}

// 20,000 forged local senders (IPv6 addresses the local test takes for this machine's), each with a
// pairing or a request of a request index of its own, in the middle of a real console's match: the real
// station keeps its slot, and its match is logged as it would be alone.
TEST(StationsTest, AFloodOfForgedStationsPushesOutNoStationInAMatch) {
  TempDir dir;
  Household capture;
  const Road real{"198.18.7.1", "198.19.0.3", false, 40, 0, 0};
  capture.Add(real);
  for (int i = 0; i < 20'000; ++i) {
    char forged[64];
    std::snprintf(forged, sizeof forged, "fd00:198:18::%x:%x", 1 + i / 4096, i % 4096);
    const std::vector<uint8_t> payload = i % 2 == 0 ? traffic::PairingMessage()
                                                    : traffic::RequestMessage(0x080B, static_cast<uint32_t>(i) * 839);
    capture.AddDatagram(20'000'000 + i * 100, {forged, 40000}, {"fd00:198:19::2", 30001}, payload);
  }
  capture.Write(FileIn(dir, "flood.pcap"));
  const ProgramRun run = RunMonitorProgram(
      {"--local", "198.18.7.1", "--local", "fd00:198:18::1", "-r", "flood.pcap"}, dir.path(), 120000);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> log = Lines(ReadWholeFile(FileIn(dir, "matchlog.csv")));
  size_t real_lines = 0;
  for (const std::string& line : log)
    if (line.find(",198.19.0.3,") != std::string::npos) {
      ++real_lines;
      EXPECT_NE(line.find(",40 ms,"), std::string::npos) << line;
    }
  EXPECT_EQ(real_lines, 1u);
  // The forged pairings were taken for stations' matches while there was room for them.
  EXPECT_GE(Count(run.err, "[fd00:198:19::2]:30001 ended"), 31u) << run.err;
  // Its memory under the flood: bench/station_flood.sh.
  // Announced at its start response and again at its first match message, as always.
  EXPECT_EQ(Count(run.out, "Opponent: 198.19.0.3:40001 Local 198.18.7.1:40000"), 2u);
}

}  // namespace
}  // namespace vantor::test
