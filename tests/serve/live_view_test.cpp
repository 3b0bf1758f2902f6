// The live view: the same event lines as the event file, each station's card from announcement to end,
// the run's matches newest first, hidden addresses, and the figures /metrics shows.
#include "serve/live_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "presentation/json_events.h"
#include "support/monitor_process.h"

namespace vantor {
namespace {

using Json = nlohmann::json;

template <size_t N>
void Put(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

timeval At(time_t seconds) {
  timeval when{};
  when.tv_sec = seconds;
  return when;
}

MatchAnnounced Announced(const char* local, const char* opponent, int32_t mode, time_t at) {
  MatchAnnounced record;
  record.when = At(at);
  record.mode = mode;
  Put(record.opponent, opponent);
  record.opponentPort = 3658;
  Put(record.local, local);
  Put(record.station.address, local);  // as the tracker stamps its station's records
  record.localPort = 3658;
  Put(record.area, "Tallowen");
  record.networkOperator.asn = 64496;
  Put(record.networkOperator.name, "Example Networks");
  return record;
}

MatchEnded Ended(const char* opponent, int32_t mode, bool logged, time_t at) {
  MatchEnded record;
  record.when = At(at);
  record.mode = mode;
  Put(record.opponent, opponent);
  record.opponentPort = 3658;
  Put(record.opponentName, "<img src=x onerror=alert(1)>");
  record.logged = logged;
  record.reason = logged ? UnloggedReason::kNone : UnloggedReason::kCaptureEnded;
  return record;
}

PeerLatencySample Sample(int ms, time_t at) {
  PeerLatencySample record;
  record.when = At(at);
  record.latencyMs = ms;
  return record;
}

// One evening's records, each handed to the view and to an event file alike.
class ViewAndFile {
 public:
  explicit ViewAndFile(LiveViewSettings settings = {}) : view_(settings), path_(dir_.path() + "/events.jsonl") {
    std::string error;
    file_ = OpenJsonEvents(path_, &error, settings.style);
  }
  template <class R>
  void Present(const R& record) {
    view_.On(Record(record));
    file_->On(Record(record));
  }
  LiveView& view() { return view_; }
  std::vector<std::string> FileLines() {
    std::ifstream in(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  LiveView view_;
  test::TempDir dir_;
  std::string path_;
  std::unique_ptr<JsonEventWriter> file_;
};

TEST(LiveViewTest, TheStreamCarriesTheEventFilesLinesNumberedInOrder) {
  ViewAndFile both;
  both.Present(Announced("198.18.7.1", "198.19.0.2", kModePeerToPeer, 100));
  MatchBell bell;
  both.Present(bell);  // no event: neither the file nor the stream has a line for it
  for (int i = 0; i < 5; ++i) both.Present(Sample(40 + i, 101 + i));
  both.Present(Ended("198.19.0.2", kModePeerToPeer, true, 110));
  bool gap = true;
  const std::vector<NumberedEvent> events = both.view().EventsAfter(0, 100, &gap);
  EXPECT_FALSE(gap);
  const std::vector<std::string> lines = both.FileLines();
  ASSERT_EQ(events.size(), 7u);
  ASSERT_EQ(lines.size(), events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].id, i + 1);
    EXPECT_EQ(events[i].line, lines[i]);
  }
  EXPECT_EQ(both.view().LastEventId(), 7u);
}

TEST(LiveViewTest, AStationsCardHoldsItsMatchUntilItEndsAndTheMatchesListIsNewestFirst) {
  LiveView view({});
  view.On(Record(Announced("198.18.7.1", "198.19.0.2", kModeRelayed, 100)));
  ScanResult scan;
  Put(scan.server, "198.19.0.2");
  scan.openCount = 17;
  view.On(Record(scan));
  ProbeSample probe;
  probe.latencyMs = 48;
  view.On(Record(probe));
  Json state = Json::parse(view.StateJson());
  EXPECT_EQ(state["schema"], 1);
  EXPECT_EQ(state["language"], "en");
  EXPECT_EQ(state["last_event_id"], 3);
  ASSERT_EQ(state["stations"].size(), 1u);
  EXPECT_EQ(state["stations"][0]["station"], "198.18.7.1");
  const Json& events = state["stations"][0]["events"];
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["type"], "match_announced");
  EXPECT_EQ(events[1]["type"], "scan_result");
  EXPECT_EQ(events[2]["type"], "probe");

  view.On(Record(Ended("198.19.0.2", kModeRelayed, true, 200)));
  view.On(Record(Announced("198.18.7.1", "198.19.0.3", kModePeerToPeer, 300)));
  view.On(Record(Ended("198.19.0.3", kModePeerToPeer, false, 400)));
  state = Json::parse(view.StateJson());
  EXPECT_TRUE(state["stations"][0]["events"].empty()) << state.dump();
  ASSERT_EQ(state["matches"].size(), 2u);
  EXPECT_EQ(state["matches"][0]["opponent_address"], "198.19.0.3");
  EXPECT_EQ(state["matches"][1]["opponent_address"], "198.19.0.2");
  // The typed ID is text in a JSON string, as the event file has it: the page sets it as text.
  EXPECT_EQ(state["matches"][0]["opponent_name"], "<img src=x onerror=alert(1)>");
}

TEST(LiveViewTest, WhatIsKeptIsBoundedHoweverLongTheEvening) {
  LiveView view({});
  view.On(Record(Announced("198.18.7.1", "198.19.0.2", kModePeerToPeer, 100)));
  const size_t samples = kRecentEvents + 50;
  for (size_t i = 0; i < samples; ++i) view.On(Record(Sample(static_cast<int>(i % 300), 101)));
  Json state = Json::parse(view.StateJson());
  const Json& events = state["stations"][0]["events"];
  ASSERT_EQ(events.size(), kStationMatchEvents + 1);
  EXPECT_EQ(events[0]["type"], "match_announced");
  EXPECT_EQ(events.back()["latency_ms"], static_cast<int>((samples - 1) % 300));
  for (size_t i = 0; i < kMatchesKept + 5; ++i) view.On(Record(Ended("198.19.0.2", kModePeerToPeer, true, 200)));
  state = Json::parse(view.StateJson());
  EXPECT_EQ(state["matches"].size(), kMatchesKept);
  bool gap = false;
  EXPECT_TRUE(view.EventsAfter(0, 10, &gap).empty());
  EXPECT_TRUE(gap) << "the ring keeps the latest " << kRecentEvents << " only";
  EXPECT_EQ(view.EventsAfter(view.LastEventId() - 3, 10, &gap).size(), 3u);
}

TEST(LiveViewTest, HiddenAddressesAppearNowhereInTheStateOrTheStream) {
  LiveViewSettings settings;
  settings.style.hideAddresses = true;
  ViewAndFile both(settings);
  both.Present(Announced("198.18.7.1", "203.0.113.77", kModeRelayed, 100));
  LossReport loss;
  Put(loss.opponent, "203.0.113.77");
  loss.expected = 256;
  both.Present(loss);
  ScanResult scan;
  Put(scan.server, "203.0.113.77");
  both.Present(scan);
  const std::string during = both.view().StateJson();
  EXPECT_NE(during.find("Example Networks"), std::string::npos) << "the operator still shows";
  EXPECT_NE(during.find("\"location\":\"Tallowen\""), std::string::npos) << "the location still shows";
  both.Present(Ended("203.0.113.77", kModeRelayed, true, 200));
  const std::string state = both.view().StateJson();
  for (const std::string& text : {during, state}) {
    EXPECT_EQ(text.find("203.0.113.77"), std::string::npos) << text;
    EXPECT_NE(text.find("\"opponent_address\":\"hidden\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"hide_addresses\":true"), std::string::npos);
  }
  for (const std::string& line : both.FileLines()) EXPECT_EQ(line.find("203.0.113.77"), std::string::npos) << line;
}

TEST(LiveViewTest, TheFiguresFollowTheStationsMatches) {
  LiveView view({false, {}, "1.2.3", "v1.2.3-4-gabc"});
  CaptureDrops drops;
  drops.dropped = 12;
  view.On(Record(drops));
  view.On(Record(Announced("198.18.7.1", "198.19.0.2", kModePeerToPeer, 100)));
  PeerLatency first;
  first.latencyMs = 50;
  view.On(Record(first));
  for (const int ms : {0, 49, 51, 100, 1600}) view.On(Record(Sample(ms, 101)));
  LossReport loss;
  loss.lossPercent = 2.5f;
  view.On(Record(loss));
  MonitorFigures figures = view.Figures();
  EXPECT_EQ(figures.captureDropped, 12u);
  EXPECT_EQ(figures.version, "1.2.3");
  ASSERT_EQ(figures.stations.count("198.18.7.1"), 1u);
  StationFigures f = figures.stations["198.18.7.1"];
  EXPECT_TRUE(f.matchOn);
  EXPECT_EQ(f.mode, kModePeerToPeer);
  EXPECT_EQ(f.latencyMs, 1600);
  EXPECT_DOUBLE_EQ(f.lossPercent, 2.5);
  EXPECT_EQ(f.samples, 6u);
  // 0, 49 and 50 are no more than 0.05 s; 51 and 100 no more than 0.1 s; 1600 beyond the last bound.
  EXPECT_EQ(f.buckets[0], 3u);
  EXPECT_EQ(f.buckets[1], 2u);
  EXPECT_NEAR(f.latencySumSeconds, 1.85, 1e-9);

  view.On(Record(Ended("198.19.0.2", kModePeerToPeer, true, 200)));
  view.On(Record(Announced("198.18.7.1", "198.19.0.9", kModeRelayed, 300)));
  view.On(Record(Ended("198.19.0.9", kModeRelayed, false, 400)));
  f = view.Figures().stations["198.18.7.1"];
  EXPECT_FALSE(f.matchOn);
  EXPECT_EQ((f.ended[{kModePeerToPeer, true}]), 1u);
  EXPECT_EQ((f.ended[{kModeRelayed, false}]), 1u);
}

}  // namespace
}  // namespace vantor
