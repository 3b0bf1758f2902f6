// The event stream: each record as one documented line of JSON, written whole, only to a regular file.
#include "presentation/json_events.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "match/match_tally.h"
#include "records/match_records.h"
#include "records/capture_records.h"
#include "records/probe_records.h"
#include "records/speed_records.h"
#include "support/captured_output.h"
#include "support/event_schema.h"
#include "support/monitor_process.h"

namespace vantor {
namespace {

using Json = nlohmann::json;

timeval At(time_t seconds, suseconds_t micros) {
  timeval when{};
  when.tv_sec = seconds;
  when.tv_usec = micros;
  return when;
}

// 2023-11-14T22:13:20.000250Z: a quarter of a millisecond shows whether the microseconds are kept.
const timeval kWhen = At(1'700'000'000, 250);

template <size_t N>
void Put(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A writer on a new file in a folder of its own, and the lines it has written.
class EventFile {
 public:
  EventFile() : path_(dir_.path() + "/events.jsonl") {
    std::string error;
    writer_ = OpenJsonEvents(path_, &error);
    EXPECT_NE(writer_, nullptr) << error;
  }
  JsonEventWriter& writer() { return *writer_; }
  std::string Text() const { return ReadAll(path_); }
  std::vector<std::string> Lines() const { return LinesOf(Text()); }

 private:
  test::TempDir dir_;
  std::string path_;
  std::unique_ptr<JsonEventWriter> writer_;
};

MatchEnded FinishedMatch(bool logged, UnloggedReason reason) {
  MatchEnded end;
  end.when = kWhen;
  end.mode = kModeRelayed;
  Put(end.opponent, "198.19.0.2");
  end.opponentPort = 3658;
  Put(end.area, "Tallowen, Corvane");
  Put(end.opponentName, "Striker9");
  end.opponentRating = 812;
  end.goals = 3;
  end.conceded = 1;
  end.bars = 4;
  end.latencyMs = 48;
  end.matchesOnServer = 17;
  end.logged = logged;
  end.reason = reason;
  return end;
}

struct RecordCase {
  std::string what;
  std::function<void(RecordSink&)> publish;
  Json fields;  // each must be in the line with this value (numbers compared by value)
};

std::vector<RecordCase> RecordCases() {
  std::vector<RecordCase> cases;
  cases.push_back({"announcement",
                   [](RecordSink& sink) {
                     MatchAnnounced r;
                     r.when = kWhen;
                     r.mode = kModePeerToPeer;
                     Put(r.opponent, "2001:db8::7");
                     r.opponentPort = 3658;
                     Put(r.local, "198.18.7.1");
                     r.localPort = 40000;
                     Put(r.area, "Tallowen");
                     sink.On(r);
                   },
                   {{"type", "match_announced"}, {"schema", 1}, {"time", "2023-11-14T22:13:20.000250Z"},
                    {"mode", "peer_to_peer"}, {"opponent_address", "2001:db8::7"}, {"opponent_port", 3658},
                    {"local_address", "198.18.7.1"}, {"local_port", 40000}, {"location", "Tallowen"},
                    {"operator", nullptr}}});
  cases.push_back({"announcement with its operator",
                   [](RecordSink& sink) {
                     MatchAnnounced r;
                     r.mode = kModeRelayed;
                     r.networkOperator.asn = 15169;
                     Put(r.networkOperator.name, "Google LLC");
                     sink.On(r);
                   },
                   {{"type", "match_announced"}, {"operator", {{"asn", 15169}, {"name", "Google LLC"}}}}});
  cases.push_back({"announcement of an operator without a name",
                   [](RecordSink& sink) {
                     MatchAnnounced r;
                     r.networkOperator.asn = 4200000000u;
                     sink.On(r);
                   },
                   {{"operator", {{"asn", 4200000000u}, {"name", ""}}}}});
  cases.push_back({"match end with its operator",
                   [](RecordSink& sink) {
                     MatchEnded end = FinishedMatch(true, UnloggedReason::kNone);
                     end.networkOperator.asn = 64496;
                     Put(end.networkOperator.name, "Example \"Networks\", Inc.");
                     sink.On(end);
                   },
                   {{"type", "match_end"}, {"operator", {{"asn", 64496}, {"name", "Example \"Networks\", Inc."}}}}});
  cases.push_back({"announcement of an unknown mode",
                   [](RecordSink& sink) {
                     MatchAnnounced r;
                     r.mode = 77;
                     sink.On(r);
                   },
                   {{"mode", "none"}, {"time", "1970-01-01T00:00:00.000000Z"}}});
  for (const auto& [mode, word] : {std::pair{kModeRelayed, "relayed"}, std::pair{kModeBadServer, "bad_server"},
                                   std::pair{kModeNone, "none"}})
    cases.push_back({word,
                     [mode = mode](RecordSink& sink) {
                       LossReport r;
                       r.mode = mode;
                       sink.On(r);
                     },
                     {{"type", "loss_report"}, {"mode", word}}});
  cases.push_back({"peer latency",
                   [](RecordSink& sink) {
                     PeerLatency r;
                     r.when = kWhen;
                     r.latencyMs = 87;
                     r.bars = 4;
                     sink.On(r);
                   },
                   {{"type", "peer_latency"}, {"latency_ms", 87}, {"bars", 4}}});
  cases.push_back({"peer latency sample", [](RecordSink& sink) { sink.On(PeerLatencySample{kWhen, 41}); },
                   {{"type", "latency_sample"}, {"time", "2023-11-14T22:13:20.000250Z"}, {"latency_ms", 41}}});
  cases.push_back({"histogram: only the buckets that counted, lowest first",
                   [](RecordSink& sink) {
                     MatchEnded end = FinishedMatch(true, UnloggedReason::kNone);
                     end.latencyHistogram[0] = 3;
                     end.latencyHistogram[4] = 1;
                     end.latencyHistogram[kHistogramBuckets - 1] = 2;
                     sink.On(end);
                   },
                   {{"latency_histogram",
                     Json::array({{{"from_ms", 0}, {"count", 3}}, {{"from_ms", 200}, {"count", 1}},
                                  {{"from_ms", 1450}, {"count", 2}}})}}});
  cases.push_back({"fluctuation after a loss line",
                   [](RecordSink& sink) {
                     LatencyFluctuation r;
                     Put(r.opponent, "198.19.0.2");
                     r.latencyMs = 140;
                     r.lossPercent = 12.3f;  // not 12.300000190734863
                     sink.On(r);
                   },
                   {{"type", "latency_fluctuation"}, {"opponent_address", "198.19.0.2"}, {"latency_ms", 140},
                    {"loss_percent", 12.3}}});
  cases.push_back({"fluctuation before any loss line",
                   [](RecordSink& sink) {
                     LatencyFluctuation r;
                     r.lossPercent = -1.0f;
                     sink.On(r);
                   },
                   {{"loss_percent", nullptr}}});
  cases.push_back({"loss line",
                   [](RecordSink& sink) {
                     LossReport r;
                     r.mode = kModePeerToPeer;
                     Put(r.opponent, "198.19.0.2");
                     r.latencyMs = 35;
                     r.lossPercent = 2.5f;
                     r.lost = 1;
                     r.expected = 40;
                     r.line = true;
                     sink.On(r);
                   },
                   {{"type", "loss_report"}, {"latency_ms", 35}, {"loss_percent", 2.5}, {"lost", 1},
                    {"expected", 40}, {"shown", "line"}}});
  cases.push_back({"loss mark while the player types, no latency yet",
                   [](RecordSink& sink) {
                     LossReport r;
                     r.latencyMs = -1;
                     r.playerTyping = true;
                     sink.On(r);
                   },
                   {{"type", "loss_report"}, {"latency_ms", nullptr}, {"shown", "mark"}}});
  cases.push_back({"relay confirming", [](RecordSink& sink) { sink.On(RelayConfirming{kWhen}); },
                   {{"type", "relay_confirming"}, {"time", "2023-11-14T22:13:20.000250Z"}}});
  cases.push_back({"relay resumed", [](RecordSink& sink) { sink.On(RelayResumed{kWhen}); },
                   {{"type", "relay_resumed"}}});
  cases.push_back({"cancelled", [](RecordSink& sink) { sink.On(MatchCancelled{kWhen}); },
                   {{"type", "match_cancelled"}}});
  cases.push_back({"the player's answers, typed as markup",
                   [](RecordSink& sink) {
                     PlayerAnswers answers{.when = kWhen, .mode = kModeBadServer, .opponentName = "<b>Kestrel</b>"};
                     answers.goals = 2;
                     answers.conceded = 1;
                     answers.bars = 4;
                     std::snprintf(answers.station.address, sizeof answers.station.address, "198.18.7.10");
                     sink.On(answers);
                   },
                   {{"type", "player_answers"},
                    {"mode", "bad_server"},
                    {"opponent_name", "<b>Kestrel</b>"},
                    {"goals", 2},
                    {"conceded", 1},
                    {"bars", 4},
                    {"station", "198.18.7.10"}}});
  cases.push_back({"logged match end without samples",
                   [](RecordSink& sink) { sink.On(FinishedMatch(true, UnloggedReason::kNone)); },
                   {{"type", "match_end"},
                    {"mode", "relayed"},
                    {"opponent_address", "198.19.0.2"},
                    {"opponent_port", 3658},
                    {"location", "Tallowen, Corvane"},
                    {"operator", nullptr},
                    {"opponent_name", "Striker9"},
                    {"opponent_rating", 812},
                    {"goals", 3},
                    {"conceded", 1},
                    {"bars", 4},
                    {"latency_ms", 48},
                    {"matches_on_server", 17},
                    {"logged", true},
                    {"unlogged_reason", nullptr},
                    {"summary",
                     {{"duration_s", 0.0},
                      {"samples", 0},
                      {"min_ms", nullptr},
                      {"mean_ms", nullptr},
                      {"median_ms", nullptr},
                      {"p95_ms", nullptr},
                      {"max_ms", nullptr},
                      {"jitter_ms", nullptr},
                      {"lost", 0},
                      {"expected", 0},
                      {"loss_percent", nullptr},
                      {"failed_probes", 0}}},
                    {"latency_histogram", Json::array()}}});
  cases.push_back({"match end with a summary",
                   [](RecordSink& sink) {
                     MatchEnded end = FinishedMatch(true, UnloggedReason::kNone);
                     end.latencyMs = -1;
                     MatchTally tally;
                     tally.Begin(At(1'700'000'000, 0));
                     tally.Seen(At(1'700'000'095, 500'000));
                     for (int ms : {30, 31, 35}) tally.AddLatency(ms);  // jitter (1 + 4) / 2, mean 32
                     tally.AddLoss(1, 3);                                // 33.33...%
                     tally.AddFailedProbe();
                     end.summary = Summarise(tally);
                     sink.On(end);
                   },
                   {{"latency_ms", nullptr},
                    {"summary",
                     {{"duration_s", 95.5},
                      {"samples", 3},
                      {"min_ms", 30},
                      {"mean_ms", 32.0},
                      {"median_ms", 31.0},
                      {"p95_ms", 35},
                      {"max_ms", 35},
                      {"jitter_ms", 2.5},
                      {"lost", 1},
                      {"expected", 3},
                      {"loss_percent", 33.33},
                      {"failed_probes", 1}}}}});
  for (const auto& [reason, word] :
       {std::pair{UnloggedReason::kCancelledBeforeConfirmation, "cancelled_before_confirmation"},
        std::pair{UnloggedReason::kNeverReachedLoggingPoint, "never_reached_logging_point"},
        std::pair{UnloggedReason::kReplacedByNewMatch, "replaced_by_new_match"},
        std::pair{UnloggedReason::kCaptureEnded, "capture_ended"},
        std::pair{UnloggedReason::kNone, "unknown"}})
    cases.push_back({word, [reason = reason](RecordSink& sink) { sink.On(FinishedMatch(false, reason)); },
                     {{"type", "match_end"}, {"logged", false}, {"unlogged_reason", word}}});
  cases.push_back({"logged, whatever the reason says",
                   [](RecordSink& sink) { sink.On(FinishedMatch(true, UnloggedReason::kCaptureEnded)); },
                   {{"logged", true}, {"unlogged_reason", nullptr}}});
  cases.push_back({"server latency",
                   [](RecordSink& sink) {
                     ServerLatencyFirst r;
                     r.latencyMs = 120;
                     r.bars = 3;
                     sink.On(r);
                   },
                   {{"type", "server_latency"}, {"latency_ms", 120}, {"bars", 3}}});
  cases.push_back({"probe",
                   [](RecordSink& sink) {
                     ProbeSample r;
                     r.latencyMs = 1000;
                     sink.On(r);
                   },
                   {{"type", "probe"}, {"latency_ms", 1000}}});
  cases.push_back({"capture drops", [](RecordSink& sink) { sink.On(CaptureDrops{kWhen, 312, 4}); },
                   {{"type", "capture_drops"}, {"dropped", 312}, {"seconds", 4}}});
  cases.push_back({"probe failed", [](RecordSink& sink) { sink.On(ProbeFailed{kWhen}); }, {{"type", "probe_failed"}}});
  cases.push_back({"scan",
                   [](RecordSink& sink) {
                     ScanResult r;
                     Put(r.server, "198.19.0.9");
                     r.openCount = 42;
                     sink.On(r);
                   },
                   {{"type", "scan_result"}, {"server_address", "198.19.0.9"}, {"open_count", 42}}});
  const struct {
    ProbeProblem::Kind kind;
    Json fields;
  } problems[] = {
      {ProbeProblem::Kind::kScanSocket,
       {{"kind", "scan_socket"}, {"port", 30001}, {"error", 24}, {"subject", nullptr}}},
      {ProbeProblem::Kind::kUnknownHost,
       {{"kind", "unknown_host"}, {"port", nullptr}, {"error", 24}, {"subject", "server.example"}}},
      {ProbeProblem::Kind::kSocketOption,
       {{"kind", "socket_option"}, {"port", nullptr}, {"error", 24}, {"subject", "server.example"}}},
      {ProbeProblem::Kind::kBadAddress,
       {{"kind", "bad_address"}, {"port", nullptr}, {"error", nullptr}, {"subject", "server.example"}}},
      {ProbeProblem::Kind::kProbeSocket,
       {{"kind", "probe_socket"}, {"port", nullptr}, {"error", 24}, {"subject", nullptr}}},
  };
  for (const auto& problem : problems)
    cases.push_back({problem.fields["kind"].get<std::string>(),
                     [kind = problem.kind](RecordSink& sink) {
                       ProbeProblem r;
                       r.kind = kind;
                       r.port = 30001;
                       r.error = 24;
                       Put(r.subject, "server.example");
                       sink.On(r);
                     },
                     problem.fields});
  cases.push_back({"speed server",
                   [](RecordSink& sink) {
                     SpeedServerFound r;
                     r.number = 2;
                     Put(r.ip, "198.19.4.4");
                     sink.On(r);
                   },
                   {{"type", "speed_server_found"}, {"number", 2}, {"server_address", "198.19.4.4"}}});
  cases.push_back({"speed report",
                   [](RecordSink& sink) {
                     auto rows = std::make_shared<SpeedReportRows>(2);
                     Put((*rows)[0].ip, "198.19.4.4");
                     Put((*rows)[0].name, "Tallowen");
                     (*rows)[0].responses = 9;
                     (*rows)[0].requests = 10;
                     (*rows)[0].fastestMs = 21;
                     (*rows)[0].averageMs = 26;
                     Put((*rows)[1].ip, "198.19.4.5");
                     (*rows)[1].requests = 3;
                     SpeedReport r;
                     r.rows = std::move(rows);
                     sink.On(r);
                   },
                   {{"type", "speed_report"},
                    {"servers",
                     {{{"server_address", "198.19.4.4"},
                       {"name", "Tallowen"},
                       {"responses", 9},
                       {"requests", 10},
                       {"fastest_ms", 21},
                       {"average_ms", 26}},
                      {{"server_address", "198.19.4.5"},
                       {"name", ""},
                       {"responses", 0},
                       {"requests", 3},
                       {"fastest_ms", nullptr},
                       {"average_ms", nullptr}}}}}});
  cases.push_back({"speed report without rows",
                   [](RecordSink& sink) { sink.On(SpeedReport{}); },
                   {{"servers", Json::array()}}});
  return cases;
}

TEST(JsonEventsTest, EachRecordIsOneDocumentedLine) {
  const std::vector<RecordCase> cases = RecordCases();
  EventFile file;
  for (const RecordCase& c : cases) c.publish(file.writer());
  const std::vector<std::string> lines = file.Lines();
  ASSERT_EQ(lines.size(), cases.size()) << file.Text();
  std::set<std::string> types;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what + ": " + lines[i]);
    EXPECT_EQ(test::EventLineProblems(lines[i]), std::vector<std::string>{});
    const Json event = Json::parse(lines[i]);
    for (const auto& [name, value] : cases[i].fields.items()) EXPECT_EQ(event[name], value) << name;
    types.insert(event["type"].get<std::string>());
    EXPECT_EQ(lines[i].find('\x1b'), std::string::npos) << "a colour code in an event line";
  }
  std::set<std::string> documented;
  for (const auto& [type, fields] : test::EventFieldsByType()) documented.insert(type);
  EXPECT_EQ(types, documented) << "every documented type is written, and only those";
}

TEST(JsonEventsTest, TheBellHasNoLine) {
  EventFile file;
  file.writer().On(MatchBell{kWhen});
  EXPECT_EQ(file.Text(), "");
}

TEST(JsonEventsTest, TimesAreRfc3339UtcWithMicroseconds) {
  const struct {
    timeval when;
    Json time;
  } cases[] = {
      {At(1'781'338'502, 123'456), "2026-06-13T08:15:02.123456Z"},
      {At(0, 0), "1970-01-01T00:00:00.000000Z"},
      {At(-1, 999'999), "1969-12-31T23:59:59.999999Z"},
      {At(0, -1), "1969-12-31T23:59:59.999999Z"},  // microseconds out of their range count as they say
      {At(5, 1'500'000), "1970-01-01T00:00:06.500000Z"},
      {At(951'782'400, 0), "2000-02-29T00:00:00.000000Z"},
#ifndef _WIN32  // Windows keeps a timeval's seconds in a 32-bit long, 1901 to 2038
      {At(-62'167'219'200, 0), "0000-01-01T00:00:00.000000Z"},
      {At(253'402'300'799, 999'999), "9999-12-31T23:59:59.999999Z"},
      {At(253'402'300'799, 1'000'000), nullptr},  // past the years RFC 3339 can write
      {At(-62'167'219'201, 0), nullptr},
      {At(LONG_MAX, LONG_MAX), nullptr},
      {At(LONG_MIN, LONG_MIN), nullptr},
#endif
  };
  EventFile file;
  for (const auto& c : cases) file.writer().On(ProbeFailed{c.when});
  const std::vector<std::string> lines = file.Lines();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(Json::parse(lines[i])["time"], cases[i].time);
    EXPECT_EQ(test::EventLineProblems(lines[i]), std::vector<std::string>{});
  }
}

// Addresses, locations and names come from the network, from files and from the player's keyboard: any bytes.
TEST(JsonEventsTest, AnyBytesInATextGiveAValidLine) {
  EventFile file;
  MatchEnded end = FinishedMatch(false, UnloggedReason::kCaptureEnded);
  Put(end.opponentName, "Bad\xff\xfe name \x1b[31mred\x1b[0m \"quoted\"\\");
  Put(end.area, "K\xc3\xb8" "benhavn \xe5\x8c\x97\xe4\xba\xac");  // valid UTF-8 stays as it is
  std::memset(end.opponent, 'a', sizeof end.opponent);                // no terminator in its room
  file.writer().On(end);
  ScanResult scan;
  Put(scan.server, "\xc3");  // a sequence cut short
  file.writer().On(scan);

  const std::vector<std::string> lines = file.Lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) EXPECT_EQ(test::EventLineProblems(line), std::vector<std::string>{});
  const Json ended = Json::parse(lines[0]);
  EXPECT_EQ(ended["opponent_name"], "Bad\xef\xbf\xbd\xef\xbf\xbd name \x1b[31mred\x1b[0m \"quoted\"\\");
  EXPECT_EQ(ended["location"], "K\xc3\xb8" "benhavn \xe5\x8c\x97\xe4\xba\xac");
  EXPECT_EQ(ended["opponent_address"], std::string(kOpponentAddressSize, 'a'));
  EXPECT_EQ(lines[0].find('\x1b'), std::string::npos) << "the escape byte is written as \\u001b";
  EXPECT_EQ(Json::parse(lines[1])["server_address"], "\xef\xbf\xbd");
}

// The events are read back by --report on another player's machine: a direction mark, DEL or a C1 control
// from a capture or a typed name is replaced as the page would replace it; colour codes stay escaped.
TEST(JsonEventsTest, DirectionMarksAndC1ControlsInATextBecomeReplacements) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  EventFile file;
  MatchEnded end = FinishedMatch(true, UnloggedReason::kNone);
  Put(end.opponentName, "Ri\xE2\x80\xAEval\xC2\x9B" "31m\x1b[0m\x7f");
  Put(end.area, "\xEF\xBB\xBFTokyo\xE2\x81\xA6\xC2\x80\xC2\x9F\xD8\x9C\xE2\x80\x8E \xE6\x9D\xB1\xE4\xBA\xAC");
  file.writer().On(end);
  const std::vector<std::string> lines = file.Lines();
  ASSERT_EQ(lines.size(), 1u);
  const Json ended = Json::parse(lines[0]);
  EXPECT_EQ(ended["opponent_name"], "Ri" + r + "val" + r + "31m\x1b[0m" + r);
  EXPECT_EQ(ended["location"], r + "Tokyo" + r + r + r + r + r + " \xE6\x9D\xB1\xE4\xBA\xAC");
  EXPECT_NE(lines[0].find("\\u001b[0m"), std::string::npos) << lines[0];
}

TEST(JsonEventsTest, AppendsToAnExistingFile) {
  test::TempDir dir;
  const std::string path = dir.path() + "/events.jsonl";
  std::ofstream(path, std::ios::binary) << "{\"earlier\":1}\n";
  std::string error;
  auto writer = OpenJsonEvents(path, &error);
  ASSERT_NE(writer, nullptr) << error;
  writer->On(ProbeFailed{kWhen});
  const std::vector<std::string> lines = LinesOf(ReadAll(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "{\"earlier\":1}");
  EXPECT_EQ(Json::parse(lines[1])["type"], "probe_failed");
}

// In a folder others can write to, the name could be a link to another file or a FIFO that never drains.
TEST(JsonEventsTest, OnlyARegularFileIsWritten) {
  const struct {
    const char* what;
    std::function<void(const std::string& path, const std::string& dir)> make;
    bool reader;  // a reader holds the FIFO open, so an open for writing would succeed
    const char* why;
  } cases[] = {
      {"symbolic link to a file",
       [](const std::string& path, const std::string& dir) {
         std::ofstream(dir + "/target") << "precious\n";
         ASSERT_EQ(symlink("target", path.c_str()), 0);
       },
       false, "not a regular file"},
      {"symbolic link to a file yet to be made",
       [](const std::string& path, const std::string&) { ASSERT_EQ(symlink("elsewhere", path.c_str()), 0); },
       false, "not a regular file"},
      {"FIFO nobody reads",
       [](const std::string& path, const std::string&) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, false,
       "not a regular file"},
      {"FIFO with a reader",
       [](const std::string& path, const std::string&) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, true,
       "not a regular file"},
      {"folder", [](const std::string& path, const std::string&) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); },
       false, "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir.path() + "/events.jsonl";
    c.make(path, dir.path());
    const int reader = c.reader ? open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    std::string error;
    EXPECT_EQ(OpenJsonEvents(path, &error), nullptr);
    EXPECT_EQ(error, c.why);
    if (reader >= 0) {
      char byte;
      EXPECT_LE(read(reader, &byte, 1), 0) << "something went into the FIFO";
      close(reader);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/elsewhere")) << "the link was followed";
    if (std::filesystem::exists(dir.path() + "/target")) {
      EXPECT_EQ(ReadAll(dir.path() + "/target"), "precious\n");
    }
  }
}

TEST(JsonEventsTest, AFailedWriteIsReportedOnce) {
  test::CapturedOutput output;
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  JsonEventWriter writer(full, true, "/dev/full");
  EXPECT_TRUE(writer.AllWritten());
  writer.On(ProbeFailed{kWhen});
  writer.On(ProbeFailed{kWhen});
  EXPECT_FALSE(writer.AllWritten());
  EXPECT_EQ(output.Err(), "\nUnable to write the event file /dev/full: No space left on device\n");
  EXPECT_EQ(output.Out(), "");
}

// Records come from the capture, the server monitor, the scan and the speed survey at once. Lines longer than
// a pipe writes in one piece are cut into several writes: they must still never mix.
TEST(JsonEventsTest, LinesFromSeveralThreadsNeverMix) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
  });
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 40;
  {
    JsonEventWriter writer(fds[1], true, "pipe");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&writer, t] {
        for (int i = 0; i < kLinesEach; ++i) {
          auto rows = std::make_shared<SpeedReportRows>(kSpeedReportRowsMax);
          for (SpeedReportRow& row : *rows) std::snprintf(row.name, sizeof row.name, "thread %d", t);
          (*rows)[0].requests = i;
          SpeedReport report;
          report.rows = std::move(rows);
          writer.On(report);
        }
      });
    for (std::thread& thread : threads) thread.join();
  }  // closes the pipe: the reader sees its end
  reader.join();

  const std::vector<std::string> lines = LinesOf(received);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
  ASSERT_GT(lines[0].size(), 4096u) << "lines short enough for one atomic pipe write prove nothing";
  std::vector<std::set<int>> seen(kThreads);
  for (const std::string& line : lines) {
    const Json event = Json::parse(line, nullptr, false);
    ASSERT_TRUE(event.is_object()) << "a line mixed with another";
    const std::string name = event["servers"][0]["name"];
    for (const Json& row : event["servers"]) ASSERT_EQ(row["name"], name) << "a line mixed with another";
    seen[static_cast<size_t>(name.back() - '0')].insert(event["servers"][0]["requests"].get<int>());
  }
  for (const std::set<int>& thread : seen) EXPECT_EQ(thread.size(), static_cast<size_t>(kLinesEach));
}

// docs/events.md is what scripts are written against: its field tables and examples follow the writer.
TEST(JsonEventsTest, TheDocumentListsEveryFieldAndItsExamplesFollowIt) {
  const std::string doc = ReadAll(VANTOR_EVENTS_DOC);
  ASSERT_FALSE(doc.empty());
  const auto documented = test::DocumentedEventFields(doc);
  auto expected = test::EventFieldsByType();
  expected["Every line"] = test::CommonEventFields();
  std::set<std::string> documentedTypes, expectedTypes;
  for (const auto& [type, fields] : documented) documentedTypes.insert(type);
  for (const auto& [type, fields] : expected) expectedTypes.insert(type);
  ASSERT_EQ(documentedTypes, expectedTypes);
  for (const auto& [type, fields] : expected) {
    SCOPED_TRACE(type);
    const std::vector<test::EventField>& listed = documented.at(type);
    ASSERT_EQ(listed.size(), fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(listed[i].name, fields[i].name);
      EXPECT_EQ(listed[i].type, fields[i].type) << fields[i].name;
      EXPECT_EQ(listed[i].nullable, fields[i].nullable) << fields[i].name;
      EXPECT_EQ(listed[i].optional, fields[i].optional) << fields[i].name;
    }
  }
  std::set<std::string> exampled;
  for (const std::string& line : test::DocumentedExampleLines(doc)) {
    SCOPED_TRACE(line);
    EXPECT_EQ(test::EventLineProblems(line), std::vector<std::string>{});
    exampled.insert(Json::parse(line, nullptr, false).value("type", ""));
  }
  expectedTypes.erase("Every line");
  EXPECT_EQ(exampled, expectedTypes) << "an example line for each type";
}

}  // namespace
}  // namespace vantor
