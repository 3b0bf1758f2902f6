// The match report: points kept in fixed room, matches gathered from records or read back from events,
// and the page drawn from them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "match/match_tally.h"
#include "records/capture_records.h"
#include "records/match_records.h"
#include "platform/replace_file.h"
#include "platform/safe_text.h"
#include "presentation/event_reader.h"
#include "presentation/html_charts.h"
#include "presentation/html_report.h"
#include "presentation/json_events.h"
#include "presentation/match_gatherer.h"
#include "presentation/report_series.h"
#include "records/probe_records.h"
#include "support/capture_file.h"

namespace vantor {
namespace {

constexpr int64_t kStart = 1'700'000'000;

timeval At(int64_t seconds, suseconds_t micros = 0) {
  timeval when{};
  when.tv_sec = static_cast<time_t>(seconds);
  when.tv_usec = micros;
  return when;
}

template <size_t N>
void Put(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(BoundedSeriesTest, AFullSeriesFoldsPairsKeepingEverySpikeAndTheCount) {
  BoundedSeries series(4);
  for (int i = 0; i < 6; ++i) series.Add(i * 10, std::vector<int>{10, 50, 20, 30, 900, 40}[i], i == 1);
  // The fifth point found the room full: 10|50 and 20|30 became one point each.
  ASSERT_EQ(series.Points().size(), 4u);
  const struct {
    int64_t time;
    int32_t low, high, count, flagged;
  } expected[] = {{0, 10, 50, 2, 1}, {20, 20, 30, 2, 0}, {40, 900, 900, 1, 0}, {50, 40, 40, 1, 0}};
  for (size_t i = 0; i < 4; ++i) {
    const SeriesPoint& p = series.Points()[i];
    EXPECT_EQ(p.timeUs, expected[i].time) << i;
    EXPECT_EQ(p.low, expected[i].low) << i;
    EXPECT_EQ(p.high, expected[i].high) << i;
    EXPECT_EQ(p.count, expected[i].count) << i;
    EXPECT_EQ(p.flagged, expected[i].flagged) << i;
  }
  series.Add(60, 5);  // folds again: 10..50 with 20..30, 900 with 40
  ASSERT_EQ(series.Points().size(), 3u);
  EXPECT_EQ(series.Points()[0].count, 4);
  EXPECT_EQ(series.Points()[1].high, 900);
  EXPECT_EQ(series.Points()[1].low, 40);
  EXPECT_EQ(series.Added(), 7);
  series.Clear();
  EXPECT_TRUE(series.Points().empty());
  EXPECT_EQ(series.Added(), 0);
}

MatchAnnounced Announced(int64_t seconds, int32_t mode, const char* opponent, const char* area) {
  MatchAnnounced r;
  r.when = At(seconds);
  r.mode = mode;
  Put(r.opponent, opponent);
  r.opponentPort = 30001;
  Put(r.local, "198.18.7.1");
  r.localPort = 40000;
  Put(r.area, area);
  return r;
}

LossReport Loss(int64_t seconds, float percent, bool line) {
  LossReport r;
  r.when = At(seconds);
  r.lossPercent = percent;
  r.line = line;
  return r;
}

MatchEnded Ended(int64_t seconds, int32_t mode, const char* opponent, const char* area, bool logged,
                 UnloggedReason reason, std::vector<int> samples = {}, int lost = 0, int expected = 0) {
  MatchEnded r;
  r.when = At(seconds);
  r.mode = mode;
  Put(r.opponent, opponent);
  r.opponentPort = 30001;
  Put(r.area, area);
  r.logged = logged;
  r.reason = reason;
  MatchTally tally;
  tally.Begin(At(seconds - 60));
  tally.Seen(At(seconds));
  for (int ms : samples) {
    tally.AddLatency(ms);
    ++r.latencyHistogram[ms / kHistogramBucketMs];
  }
  tally.AddLoss(lost, expected);
  r.summary = Summarise(tally);
  return r;
}

// A relayed match with probes, a failure and loss reports, then a peer-to-peer one announced twice.
void PublishTwoMatches(RecordSink& sink) {
  sink.On(Announced(kStart, kModeRelayed, "198.19.0.2", "Tallowen"));
  sink.On(ProbeSample{At(kStart + 1), 30});
  sink.On(ProbeSample{At(kStart + 2), 31});
  sink.On(ProbeFailed{At(kStart + 3)});
  sink.On(ProbeSample{At(kStart + 4), 500});
  sink.On(Loss(kStart + 2, 4.3f, true));
  sink.On(Loss(kStart + 3, 5.47f, false));
  sink.On(Loss(kStart + 4, 5.08f, false));
  sink.On(Ended(kStart + 10, kModeRelayed, "198.19.0.2", "Tallowen", true, UnloggedReason::kNone, {30, 31, 500}, 38,
                768));
  sink.On(Announced(kStart + 100, kModePeerToPeer, "198.19.0.3", "Corvane"));
  sink.On(PeerLatency{At(kStart + 100), 40, 4});
  sink.On(Announced(kStart + 101, kModePeerToPeer, "198.19.0.3", "Corvane"));  // the same match, looked up anew
  sink.On(PeerLatencySample{At(kStart + 102), 41});
  LatencyFluctuation fluctuation;
  fluctuation.when = At(kStart + 103);
  fluctuation.latencyMs = 140;
  sink.On(fluctuation);
  sink.On(PeerLatencySample{At(kStart + 103), 140});
  sink.On(Ended(kStart + 110, kModePeerToPeer, "198.19.0.3", "Corvane", false, UnloggedReason::kReplacedByNewMatch,
                {40, 41, 140}));
}

void ExpectTheTwoMatches(const GatheredMatches& matches) {
  ASSERT_EQ(matches.size(), 2u);
  const GatheredMatch& relayed = *matches[0];
  EXPECT_EQ(relayed.mode, kModeRelayed);
  EXPECT_EQ(relayed.opponent, "198.19.0.2");
  EXPECT_EQ(relayed.location, "Tallowen");
  EXPECT_EQ(relayed.latencyCount, 3);
  EXPECT_EQ(relayed.failureCount, 1);
  EXPECT_EQ(relayed.lossCount, 3);
  EXPECT_EQ(relayed.lossLines, 1);
  ASSERT_EQ(relayed.loss.size(), 3u);
  EXPECT_EQ(relayed.loss[1].high, 547);  // hundredths of a percent
  EXPECT_TRUE(relayed.logged);
  EXPECT_EQ(relayed.summary.samples, 3);
  EXPECT_EQ(relayed.summary.lost, 38);
  EXPECT_EQ(relayed.histogram[0], 2);
  EXPECT_EQ(relayed.histogram[10], 1);
  EXPECT_EQ(relayed.startUs, kStart * 1'000'000);
  EXPECT_EQ(relayed.endUs, (kStart + 10) * 1'000'000);

  const GatheredMatch& peer = *matches[1];
  EXPECT_EQ(peer.mode, kModePeerToPeer);
  EXPECT_EQ(peer.latencyCount, 3);
  EXPECT_EQ(peer.fluctuationCount, 1);
  EXPECT_EQ(peer.startUs, (kStart + 100) * 1'000'000) << "the second announcement goes on with the same match";
  EXPECT_FALSE(peer.logged);
  EXPECT_EQ(peer.reason, UnloggedReason::kReplacedByNewMatch);
  EXPECT_EQ(peer.summary.maxMs, 140);
}

TEST(MatchGathererTest, EachMatchHoldsItsOwnRecords) {
  MatchGatherer gatherer;
  PublishTwoMatches(gatherer);
  ExpectTheTwoMatches(gatherer.Finished());
}

TEST(MatchGathererTest, AnEndWithoutRecordsAndARecordingThatStopsInsideAMatch) {
  MatchGatherer gatherer;
  gatherer.On(Ended(kStart, kModeRelayed, "198.19.0.4", "", false, UnloggedReason::kCancelledBeforeConfirmation));
  gatherer.On(Announced(kStart + 50, kModeRelayed, "198.19.0.5", ""));
  gatherer.On(ProbeSample{At(kStart + 51), 60});
  gatherer.CloseOpenMatch();
  gatherer.CloseOpenMatch();  // nothing more is open
  const GatheredMatches matches = gatherer.Finished();
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_TRUE(matches[0]->ended);
  EXPECT_EQ(matches[0]->opponent, "198.19.0.4");
  EXPECT_FALSE(matches[1]->ended);
  EXPECT_EQ(matches[1]->opponent, "198.19.0.5");
  EXPECT_EQ(matches[1]->latencyCount, 1);
  EXPECT_EQ(matches[1]->endUs, (kStart + 51) * 1'000'000);
}

// The events written for the records give the same matches when read back, as --report reads them.
TEST(EventReaderTest, EventsReadBackGiveTheSameMatches) {
  test::TempDir dir;
  const std::string path = dir.path() + "/events.jsonl";
  {
    std::string error;
    auto writer = OpenJsonEvents(path, &error);
    ASSERT_NE(writer, nullptr) << error;
    PublishTwoMatches(*writer);
  }
  {
    // Lines a reader must pass over: cut short by a full disk, another schema, not JSON at all.
    std::ofstream out(path, std::ios::app);
    out << "{\"type\":\"probe\",\"schema\":1,\"ti\n"
        << "{\"type\":\"probe\",\"schema\":2,\"time\":null,\"latency_ms\":5}\n"
        << "not an event\n";
  }
  MatchGatherer gatherer;
  EventFileReading reading;
  std::string error;
  ASSERT_TRUE(ReadEventFile(path, gatherer, &reading, &error)) << error;
  EXPECT_EQ(reading.passedOver, 3);
  EXPECT_EQ(reading.events, 16);
  ExpectTheTwoMatches(gatherer.Finished());

  EXPECT_FALSE(ReadEventFile(dir.path() + "/absent.jsonl", gatherer, &reading, &error));
  EXPECT_NE(error, "");
}

// The probes' latencies in the order they were handed on.
class ProbeLatencies : public Presenter<ProbeLatencies> {
 public:
  void Handle(const ProbeSample& r) { ms.push_back(r.latencyMs); }
  using Ignores = RecordTypes<MatchAnnounced, MatchBell, PeerLatency, PeerLatencySample, LatencyFluctuation, LossReport,
                              RelayConfirming, RelayResumed, MatchCancelled, PlayerAnswers, MatchEnded, ServerLatencyFirst,
                              ProbeFailed, ScanResult, ProbeProblem, SpeedServerFound, SpeedReport, CaptureDrops,
                              OutputFellBehind>;
  std::vector<int> ms;
};

// The capture's drops, as they were handed on.
class DropsRead : public Presenter<DropsRead> {
 public:
  void Handle(const CaptureDrops& r) { drops.push_back({r.when.tv_sec, r.dropped, r.seconds}); }
  using Ignores = RecordTypes<MatchAnnounced, MatchBell, PeerLatency, PeerLatencySample, LatencyFluctuation, LossReport,
                              RelayConfirming, RelayResumed, MatchCancelled, PlayerAnswers, MatchEnded, ServerLatencyFirst,
                              ProbeSample, ProbeFailed, ScanResult, ProbeProblem, SpeedServerFound, SpeedReport, OutputFellBehind>;
  std::vector<std::tuple<time_t, uint32_t, long>> drops;
};

// The capture's drops written by the stream come back as they were; figures from elsewhere stay in range.
TEST(EventReaderTest, CaptureDropsReadBackAsWrittenAndClamped) {
  test::TempDir dir;
  const std::string path = dir.path() + "/events.jsonl";
  {
    std::string error;
    auto writer = OpenJsonEvents(path, &error);
    ASSERT_NE(writer, nullptr) << error;
    writer->On(CaptureDrops{At(kStart), 312, 1});
    writer->On(CaptureDrops{At(kStart + 9), 4'000'000'000u, 7});
  }
  {
    std::ofstream out(path, std::ios::app);
    out << R"({"type":"capture_drops","schema":1,"time":null,"dropped":-5,"seconds":0})" "\n"
        << R"({"type":"capture_drops","schema":1,"time":null,"dropped":1e20,"seconds":1e20})" "\n";
  }
  DropsRead read;
  EventFileReading reading;
  std::string error;
  ASSERT_TRUE(ReadEventFile(path, read, &reading, &error)) << error;
  EXPECT_EQ(reading.events, 4);
  using Drops = std::tuple<time_t, uint32_t, long>;
  EXPECT_EQ(read.drops, (std::vector<Drops>{Drops{kStart, 312u, 1L}, Drops{kStart + 9, 4'000'000'000u, 7L},
                                            Drops{0, 0u, 1L}, Drops{0, UINT32_MAX, long{INT32_MAX}}}));
}

// A probe event padded to length bytes, newline not counted.
std::string ProbeLine(int latencyMs, size_t length) {
  std::string line = "{\"type\":\"probe\",\"schema\":1,\"time\":\"2023-11-14T22:13:20.000000Z\",\"latency_ms\":" +
                     std::to_string(latencyMs) + ",\"padding\":\"";
  line.append(length - line.size() - 2, 'x');
  return line + "\"}";
}

// A file of gigabytes without a newline must not be held whole: a line longer than the bound is passed
// over, however well formed, and the events after it are read.
TEST(EventReaderTest, LinesBeyondTheBoundArePassedOverAndTheNextOnesRead) {
  const struct {
    size_t length;
    bool last;  // the long line ends the input, without a newline
    bool read;
  } cases[] = {
      {kEventLineMax, false, true},  {kEventLineMax + 1, false, false}, {3 * kEventLineMax, false, false},
      {kEventLineMax, true, true},   {kEventLineMax + 1, true, false},
  };
  for (const auto& c : cases) {
    const std::string longLine = ProbeLine(7, c.length);
    std::istringstream in(c.last ? ProbeLine(42, 100) + "\n" + longLine : longLine + "\n" + ProbeLine(42, 100) + "\n");
    ProbeLatencies sink;
    EventFileReading reading;
    std::string error;
    ASSERT_TRUE(ReadEvents(in, sink, &reading, &error)) << error;
    std::vector<int> expected = {42};
    if (c.read) expected.insert(c.last ? expected.end() : expected.begin(), 7);
    EXPECT_EQ(sink.ms, expected) << c.length << (c.last ? " last" : "");
    EXPECT_EQ(reading.events, c.read ? 2 : 1) << c.length;
    EXPECT_EQ(reading.passedOver, c.read ? 0 : 1) << c.length;
  }
}

// The matches of an event file's lines, read as --report reads them.
GatheredMatches MatchesOf(const std::string& lines, EventFileReading* reading = nullptr) {
  std::istringstream in(lines);
  MatchGatherer gatherer;
  EventFileReading ignored;
  std::string error;
  EXPECT_TRUE(ReadEvents(in, gatherer, reading != nullptr ? reading : &ignored, &error)) << error;
  return gatherer.Finished();
}

// Numbers an event file from elsewhere may hold: a percentage beyond 0 to 100 (or beyond a float) and a
// duration beyond what a whole count of seconds holds are taken as the nearest they can be.
TEST(EventReaderTest, PercentagesAndDurationsBeyondTheirRangeAreClamped) {
  std::string lines =
      R"({"type":"match_announced","schema":1,"time":"2023-11-14T22:13:20.000000Z","mode":"relayed","opponent_address":"198.19.0.2"})"
      "\n";
  const char* percents[] = {"1e10", "3.5e38", "-5", "12.5"};
  for (int i = 0; i < 4; ++i)
    lines += R"({"type":"loss_report","schema":1,"time":"2023-11-14T22:13:2)" + std::to_string(i + 1) +
             R"(.000000Z","loss_percent":)" + percents[i] + "}\n";
  lines +=
      R"({"type":"match_end","schema":1,"time":"2023-11-14T22:13:30.000000Z","mode":"relayed","opponent_address":"198.19.0.2","logged":true,"summary":{"duration_s":1e300}})"
      "\n";
  const GatheredMatches matches = MatchesOf(lines);
  ASSERT_EQ(matches.size(), 1u);
  std::vector<int32_t> hundredths;
  for (const SeriesPoint& point : matches[0]->loss) hundredths.push_back(point.high);
  EXPECT_EQ(hundredths, (std::vector<int32_t>{10000, 10000, 0, 1250}));
  EXPECT_NE(RenderHtmlReport(matches, false).find("<td class=\"n\">2500000000000000:00:00</td>"), std::string::npos);
}

std::string PageOf(MatchGatherer& gatherer, bool chinese = false) {
  return RenderHtmlReport(gatherer.Finished(), chinese);
}

TEST(HtmlReportTest, AShortMatchDrawsEveryPointMarkAndFailure) {
  MatchGatherer gatherer;
  PublishTwoMatches(gatherer);
  const std::string page = PageOf(gatherer);
  // Two timelines of points per match: latency samples, loss reports.
  EXPECT_EQ(Count(page, "<polyline class=\"samples\""), 2u);
  EXPECT_EQ(Count(page, "<polyline class=\"reports\""), 1u);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(page, match, std::regex("<polyline class=\"samples\" points=\"([^\"]*)\"")));
  EXPECT_EQ(Count(match[1].str(), ","), 3u) << match[1];
  EXPECT_EQ(Count(page, "<path class=\"failures\" d=\"M"), 1u);
  EXPECT_EQ(Count(page, "<path class=\"fluctuations\" d=\"M"), 1u);
  EXPECT_NE(page.find("data-latency-points=\"3\" data-failures=\"1\" data-loss-reports=\"3\" data-loss-lines=\"1\""),
            std::string::npos);
  // The table row of the relayed match: median 31, p95 500, loss 38/768 = 4.95 %.
  EXPECT_NE(page.find("<td class=\"n\">31</td><td class=\"n\">500</td><td class=\"n\">4.95%</td><td>logged</td>"),
            std::string::npos);
  EXPECT_NE(page.find("not logged: a new match began first"), std::string::npos);
  // Self-contained: nothing to fetch, nothing to run.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
}

// A match of 20,000 probes: each pixel column keeps its lowest and highest, and the one spike of 987 ms
// still reaches near the top (y = 136 - 987 * 130 / 1000 = 8).
TEST(HtmlReportTest, ALongMatchKeepsEachPixelColumnsRangeAndItsSpike) {
  MatchGatherer gatherer;
  gatherer.On(Announced(kStart, kModeRelayed, "198.19.0.2", "Tallowen"));
  for (int i = 0; i < 20000; ++i) gatherer.On(ProbeSample{At(kStart + i), i == 12345 ? 987 : 40 + i % 7});
  gatherer.On(Ended(kStart + 20000, kModeRelayed, "198.19.0.2", "Tallowen", true, UnloggedReason::kNone, {40}));
  const std::string page = PageOf(gatherer);
  EXPECT_EQ(page.find("<polyline class=\"samples\""), std::string::npos);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(page, match, std::regex("class=\"samples ranges\" data-columns=\"(\\d+)\" d=\"([^\"]*)\"")));
  EXPECT_LE(std::stoi(match[1].str()), html::kChartWidth);
  EXPECT_GE(std::stoi(match[1].str()), html::kChartWidth - 10);
  EXPECT_EQ(Count(match[2].str(), "V8M"), 1u) << "the spike's column";
  EXPECT_NE(page.find("data-latency-points=\"20000\""), std::string::npos);
  EXPECT_LT(page.size(), 40'000u);
}

#ifndef _WIN32  // a timeval on Windows spans 1901 to 2038 only
// An event file may hold any time from the year 0 to 9999: a match spanning them all still draws its
// points from the chart's first pixel column to its last (x = 44 + offset * 799 / span).
TEST(HtmlReportTest, AMatchSpanningTheCenturiesDrawsInsideItsChart) {
  constexpr int64_t kYear0 = -62'167'219'200;     // 0000-01-01 00:00:00
  constexpr int64_t kYear9999 = 253'402'300'798;  // 9999-12-31 23:59:58
  MatchGatherer gatherer;
  gatherer.On(Announced(kYear0, kModeRelayed, "198.19.0.2", "Tallowen"));
  gatherer.On(ProbeSample{At(kYear0), 40});
  gatherer.On(ProbeSample{At(kYear0 + (kYear9999 - kYear0) / 2), 40});
  gatherer.On(ProbeSample{At(kYear9999), 40});
  gatherer.CloseOpenMatch();
  const std::string page = PageOf(gatherer);
  EXPECT_NE(page.find("<polyline class=\"samples\" points=\"44,84 443,84 843,84\"/>"), std::string::npos);
}
#endif

TEST(HtmlReportTest, TextsFromTheNetworkAreEscapedAndRepaired) {
  MatchGatherer gatherer;
  gatherer.On(Ended(kStart, kModeRelayed, "198.19.0.2", "<script>x</script> \"Caf\xC3\xA9\" \xFF\x1b[31m", true,
                    UnloggedReason::kNone));
  const std::string page = PageOf(gatherer);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;x&lt;/script&gt; &quot;Caf\xC3\xA9&quot; \xEF\xBF\xBD\xEF\xBF\xBD[31m"),
            std::string::npos);
}

// An event file from another player may name a location or an address with marks that turn the text
// around (U+202E in a cell reverses it, an isolate left open reverses the cells after it), C1 controls
// and DEL, escaped as JSON allows or written as they are: none of them reaches the page.
TEST(HtmlReportTest, DirectionMarksAndControlsFromAnEventFileNeverReachThePage) {
  const std::string lines =
      R"({"type":"match_announced","schema":1,"time":"2023-11-14T22:13:20.000000Z","mode":"relayed",)"
      R"("opponent_address":"198.19.0.2\u202e","location":"Osaka\u2066"})"
      "\n"
      R"({"type":"match_end","schema":1,"time":"2023-11-14T22:13:30.000000Z","mode":"relayed","logged":true,)"
      R"("opponent_address":"198.19.0.2\u202e","location":"Tokyo\u202Eexe.\u2066x\u0085y\u009f\u007f\ufeff)"
      "\xE2\x80\x8F\xC2\x9B" R"(31m\u061c\u200e\u202a\u202b\u202c\u202d\u2067\u2068\u2069"})"
      "\n";
  EventFileReading reading;
  const GatheredMatches matches = MatchesOf(lines, &reading);
  ASSERT_EQ(reading.events, 2);
  for (const bool chinese : {false, true}) {
    const std::string page = RenderHtmlReport(matches, chinese);
    for (const char* mark : {"\xE2\x80\xAE", "\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD",
                             "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9", "\xE2\x80\x8E",
                             "\xE2\x80\x8F", "\xD8\x9C", "\xEF\xBB\xBF", "\xC2\x85", "\xC2\x9B", "\xC2\x9F", "\x7F"})
      EXPECT_EQ(page.find(mark), std::string::npos) << "a mark or control (" << std::string_view(mark).size()
                                                    << " bytes) reached the page";
    EXPECT_NE(page.find("Tokyo\xEF\xBF\xBD" "exe.\xEF\xBF\xBDx\xEF\xBF\xBDy"), std::string::npos);
    EXPECT_NE(page.find("198.19.0.2\xEF\xBF\xBD"), std::string::npos);
  }
}

TEST(HtmlReportTest, ChineseWordsForAChineseSystem) {
  MatchGatherer gatherer;
  PublishTwoMatches(gatherer);
  const std::string page = PageOf(gatherer, true);
  EXPECT_NE(page.find("<html lang=\"zh-CN\">"), std::string::npos);
  EXPECT_NE(page.find("比赛报告"), std::string::npos);
  EXPECT_NE(page.find("未记录：新比赛已开始"), std::string::npos);
  EXPECT_EQ(page.find("Match report"), std::string::npos);
}

// The rows of one history table, first column only, in page order.
std::vector<std::string> HistoryNames(const std::string& page, const std::string& kind) {
  const size_t from = page.find("<table class=\"history " + kind + "\">");
  const std::string table = page.substr(from, page.find("</table>", from) - from);
  std::vector<std::string> names;
  const std::regex row("<tr><td>([^<]*)</td><td class=\"n\">(\\d+)</td><td class=\"n\">([^<]*)</td>"
                       "<td class=\"n\">([^<]*)</td>");
  for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it)
    names.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str());
  return names;
}

// Server .2: medians 100 and 50 -> 75, losses 1 % and 3 % -> 2 %; server .3: 60; server .4 without latency
// but 9 % loss comes last; Tallowen holds .2 and .3: medians 100, 50, 60 -> 60.
TEST(HtmlReportTest, HistoryPerServerAndLocationWorstFirst) {
  MatchGatherer gatherer;
  gatherer.On(Ended(kStart, kModeRelayed, "198.19.0.2", "Tallowen", true, UnloggedReason::kNone, {100}, 1, 100));
  gatherer.On(Ended(kStart + 100, kModeRelayed, "198.19.0.3", "Tallowen", true, UnloggedReason::kNone, {60}));
  gatherer.On(Ended(kStart + 200, kModeRelayed, "198.19.0.2", "Tallowen", true, UnloggedReason::kNone, {50}, 3, 100));
  gatherer.On(Ended(kStart + 300, kModeRelayed, "198.19.0.4", "", true, UnloggedReason::kNone, {}, 9, 100));
  const std::string page = PageOf(gatherer);
  EXPECT_EQ(HistoryNames(page, "servers"),
            (std::vector<std::string>{"198.19.0.2 2 75 2%", "198.19.0.3 1 60 \xE2\x80\x93",
                                      "198.19.0.4 1 \xE2\x80\x93 9%"}));
  EXPECT_EQ(HistoryNames(page, "locations"),
            (std::vector<std::string>{"Tallowen 3 60 2%", "unknown 1 \xE2\x80\x93 9%"}));
}

// The table of a long history comes in parts a browser lays out only when in view: 250 matches give parts
// of 100, 100 and 50 rows, one heading row in the first, and every match's row once, in order.
TEST(HtmlReportTest, ALongTableComesInPartsWithEveryRowOnceInOrder) {
  MatchGatherer gatherer;
  for (int i = 0; i < 250; ++i)
    gatherer.On(Ended(kStart + 100 * i, kModeRelayed, "198.19.0.2", "Tallowen", true, UnloggedReason::kNone, {40}));
  const std::string page = PageOf(gatherer);
  const size_t tableStart = page.find("<div class=\"rows\">");
  ASSERT_NE(tableStart, std::string::npos);
  const std::string tables = page.substr(tableStart, page.find("<h2>", tableStart) - tableStart);
  std::vector<size_t> rowsPerPart;
  std::vector<int> numbers;
  // Plain searches rather than one pattern over a whole part: a pattern matcher recurses once a character.
  const std::string open = "<div class=\"rows\"><table class=\"matches\">";
  const std::string close = "</table></div>";
  const std::regex number("^<tr><td class=\"n\"><a href=\"#m(\\d+)\">\\1</a></td>");
  for (size_t at = tables.find(open); at != std::string::npos; at = tables.find(open, at)) {
    const size_t end = tables.find(close, at);
    ASSERT_NE(end, std::string::npos);
    const std::string rows = tables.substr(at + open.size(), end - at - open.size());
    rowsPerPart.push_back(Count(rows, "<tr><td"));
    for (size_t row = rows.find("<tr><td"); row != std::string::npos; row = rows.find("<tr><td", row + 1)) {
      std::smatch found;
      const std::string start = rows.substr(row, 64);
      ASSERT_TRUE(std::regex_search(start, found, number)) << start;
      numbers.push_back(std::stoi(found[1].str()));
    }
    at = end;
  }
  EXPECT_EQ(rowsPerPart, (std::vector<size_t>{100, 100, 50}));
  EXPECT_EQ(Count(tables, "<tr><th>"), 1u);
  ASSERT_EQ(numbers.size(), 250u);
  for (int i = 0; i < 250; ++i) EXPECT_EQ(numbers[i], i + 1);
}

AddressOperator Operator(uint32_t asn, const char* name) {
  AddressOperator found;
  found.asn = asn;
  Put(found.name, name);
  return found;
}

// The operators of what is read back: the announcements' and the ends'.
class OperatorsRead : public Presenter<OperatorsRead> {
 public:
  void Handle(const MatchAnnounced& r) { announced.push_back(r.networkOperator); }
  void Handle(const MatchEnded& r) { ended.push_back(r.networkOperator); }
  using Ignores = RecordTypes<MatchBell, PeerLatency, PeerLatencySample, LatencyFluctuation, LossReport,
                              RelayConfirming, RelayResumed, MatchCancelled, PlayerAnswers, ServerLatencyFirst, ProbeSample,
                              ProbeFailed, ScanResult, ProbeProblem, SpeedServerFound, SpeedReport, CaptureDrops,
                              OutputFellBehind>;
  std::vector<AddressOperator> announced;
  std::vector<AddressOperator> ended;
};

std::string Shown(const AddressOperator& found) {
  return found.asn == 0 ? "unknown" : std::to_string(found.asn) + " " + found.name;
}

std::vector<std::string> Shown(const std::vector<AddressOperator>& found) {
  std::vector<std::string> shown;
  for (const AddressOperator& each : found) shown.push_back(Shown(each));
  return shown;
}

// The operator written with an announcement and a match end is read back, as --report reads it, into the
// records and the gathered match; a match without one reads back unknown.
TEST(EventReaderTest, TheOperatorIsReadBack) {
  test::TempDir dir;
  const std::string path = dir.path() + "/events.jsonl";
  {
    std::string error;
    auto writer = OpenJsonEvents(path, &error);
    ASSERT_NE(writer, nullptr) << error;
    MatchAnnounced announced = Announced(kStart, kModeRelayed, "198.19.0.2", "Tallowen");
    announced.networkOperator = Operator(15169, "Google LLC");
    writer->On(announced);
    MatchEnded ended = Ended(kStart + 10, kModeRelayed, "198.19.0.2", "Tallowen", true, UnloggedReason::kNone);
    ended.networkOperator = Operator(15169, "Google LLC");
    writer->On(ended);
    writer->On(Announced(kStart + 100, kModePeerToPeer, "10.0.0.3", ""));
    writer->On(Ended(kStart + 110, kModePeerToPeer, "10.0.0.3", "", true, UnloggedReason::kNone));
  }
  OperatorsRead read;
  EventFileReading reading;
  std::string error;
  ASSERT_TRUE(ReadEventFile(path, read, &reading, &error)) << error;
  EXPECT_EQ(Shown(read.announced), (std::vector<std::string>{"15169 Google LLC", "unknown"}));
  EXPECT_EQ(Shown(read.ended), (std::vector<std::string>{"15169 Google LLC", "unknown"}));
  MatchGatherer gatherer;
  ASSERT_TRUE(ReadEventFile(path, gatherer, &reading, &error)) << error;
  const GatheredMatches matches = gatherer.Finished();
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(Shown(matches[0]->networkOperator), "15169 Google LLC");
  EXPECT_EQ(Shown(matches[1]->networkOperator), "unknown");
}

// Files written before events carried the operator, and files from elsewhere with an operator no AS data
// gives, read as matches without one; a name from a file is made safe and cut to the record's room.
TEST(EventReaderTest, OldFilesAndOddOperatorsReadAsUnknown) {
  const std::string head = R"({"type":"match_announced","schema":1,"time":"2023-11-14T22:13:20.000000Z","mode":"relayed","opponent_address":"198.19.0.2")";
  const std::string r(platform::kReplacementCharacter);
  const std::string longName(300, 'n');
  const struct {
    const char* label;
    std::string field;
    std::string shown;
  } cases[] = {
      {"written before the field", "", "unknown"},
      {"null", R"(,"operator":null)", "unknown"},
      {"not an object", R"(,"operator":"AS15169 Google LLC")", "unknown"},
      {"no number", R"(,"operator":{"name":"Google LLC"})", "unknown"},
      {"a text for a number", R"(,"operator":{"asn":"15169","name":"Google LLC"})", "unknown"},
      {"AS0", R"(,"operator":{"asn":0,"name":"Nobody"})", "unknown"},
      {"negative", R"(,"operator":{"asn":-5,"name":"Nobody"})", "unknown"},
      {"past 32 bits", R"(,"operator":{"asn":1e20,"name":"Big"})", "unknown"},
      {"no name", R"(,"operator":{"asn":64496})", "64496 "},
      {"a name that is not a text", R"(,"operator":{"asn":64496,"name":7})", "64496 "},
      {"a direction mark and a control", R"(,"operator":{"asn":64496,"name":"Evil\u202e\u001bName"})",
       "64496 Evil" + r + r + "Name"},
      {"a long name", R"(,"operator":{"asn":64496,"name":")" + longName + R"("})",
       "64496 " + longName.substr(0, kOperatorNameSize - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::istringstream in(head + c.field + "}\n" +
                          R"({"type":"match_end","schema":1,"time":"2023-11-14T22:13:30.000000Z","mode":"relayed","logged":true)" +
                          c.field + "}\n");
    OperatorsRead read;
    EventFileReading reading;
    std::string error;
    ASSERT_TRUE(ReadEvents(in, read, &reading, &error)) << error;
    EXPECT_EQ(reading.events, 2);
    EXPECT_EQ(Shown(read.announced), std::vector<std::string>{c.shown});
    EXPECT_EQ(Shown(read.ended), std::vector<std::string>{c.shown});
  }
}

// The operator's column in the table of matches, and the history by operator worst first, as by location:
// AS15169 holds medians 100 and 50 -> 75 and losses 1 % and 3 % -> 2 %; AS64496 60; the unknown one
// without latency but 9 % loss comes last.
TEST(HtmlReportTest, OperatorColumnAndHistoryInBothLanguages) {
  MatchGatherer gatherer;
  const auto end = [&](int64_t seconds, const char* opponent, AddressOperator found, std::vector<int> samples,
                       int lost, int expected) {
    gatherer.On(Announced(seconds - 60, kModeRelayed, opponent, "Tallowen"));
    MatchEnded ended =
        Ended(seconds, kModeRelayed, opponent, "Tallowen", true, UnloggedReason::kNone, samples, lost, expected);
    ended.networkOperator = found;
    gatherer.On(ended);
  };
  end(kStart, "198.19.0.2", Operator(15169, "Google <LLC>"), {100}, 1, 100);
  end(kStart + 100, "198.19.0.3", Operator(64496, ""), {60}, 0, 0);
  end(kStart + 200, "198.19.0.4", Operator(15169, "Google <LLC>"), {50}, 3, 100);
  end(kStart + 300, "198.19.0.5", AddressOperator{}, {}, 9, 100);
  const struct {
    bool chinese;
    const char* location;
    const char* column;
    const char* history;
    const char* unknown;
  } languages[] = {{false, "Location", "Network operator", "History by network operator", "unknown"},
                   {true, "位置", "网络运营商", "按网络运营商统计", "未知"}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.column);
    const std::string page = PageOf(gatherer, language.chinese);
    EXPECT_NE(page.find(std::string("<th>") + language.location + "</th><th>" + language.column + "</th>"),
              std::string::npos);
    EXPECT_NE(page.find(std::string("<h2>") + language.history + "</h2><table class=\"history operators\">"),
              std::string::npos);
    // The cell after the location's, in each match's row.
    EXPECT_EQ(Count(page, "<td>Tallowen</td><td>AS15169 Google &lt;LLC&gt;</td>"), 2u);
    EXPECT_EQ(Count(page, "<td>Tallowen</td><td>AS64496</td>"), 1u);
    EXPECT_EQ(Count(page, "<td>Tallowen</td><td></td>"), 1u);
    EXPECT_EQ(HistoryNames(page, "operators"),
              (std::vector<std::string>{"AS15169 Google &lt;LLC&gt; 2 75 2%", "AS64496 1 60 \xE2\x80\x93",
                                        std::string(language.unknown) + " 1 \xE2\x80\x93 9%"}));
  }
}

TEST(ReplaceFileTest, ThePageIsReplacedWholeAndOnlyAtARegularFile) {
  test::TempDir dir;
  const std::string path = dir.path() + "/report.html";
  std::string error;
  ASSERT_TRUE(platform::ReplaceFile(path, "first", &error)) << error;
  ASSERT_TRUE(platform::ReplaceFile(path, "second", &error)) << error;
  EXPECT_EQ(test::ReadWholeFile(path), "second");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  // Nothing but the page is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

  const std::string target = dir.path() + "/target";
  ASSERT_TRUE(platform::ReplaceFile(target, "kept", &error));
  const std::string link = dir.path() + "/link.html";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_FALSE(platform::ReplaceFile(link, "through the link", &error));
  EXPECT_EQ(error, "not a regular file");
  EXPECT_EQ(test::ReadWholeFile(target), "kept");
  const std::string fifo = dir.path() + "/fifo.html";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(platform::ReplaceFile(fifo, "into the fifo", &error));
  EXPECT_FALSE(platform::ReplaceFile(dir.path() + "/no/such/folder.html", "x", &error));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 4);
}

}  // namespace
}  // namespace vantor
