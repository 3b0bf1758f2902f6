// Turns each record into its event, one line of JSON (field names and meanings: docs/events.md).
#include "presentation/event_encoder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/calendar.h"
#include "platform/safe_text.h"
#include "presentation/event_table.h"

namespace vantor {
namespace {

using namespace event_field;
using Json = nlohmann::ordered_json;  // fields in the order written: type, schema and time first

// Seconds of 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z: the years an RFC 3339 time can hold.
constexpr int64_t kFirstRfc3339Second = -62'167'219'200;
constexpr int64_t kLastRfc3339Second = 253'402'300'799;

// "2026-12-13T08:15:02.123456Z", or null for a time outside the years RFC 3339 can write (a damaged
// capture file can hold any time stamp).
Json TimeText(timeval when) {
  if (when.tv_sec < kFirstRfc3339Second || when.tv_sec > kLastRfc3339Second) return nullptr;
  int64_t seconds = static_cast<int64_t>(when.tv_sec) + when.tv_usec / 1'000'000;
  int64_t micros = when.tv_usec % 1'000'000;
  if (micros < 0) {
    micros += 1'000'000;
    --seconds;
  }
  if (seconds < kFirstRfc3339Second || seconds > kLastRfc3339Second) return nullptr;
  const time_t clock = static_cast<time_t>(seconds);
  tm broken{};
  if (!platform::UtcCalendar(clock, &broken)) return nullptr;
  char text[96];  // room for any int the compiler cannot see bounded; the text is 27 characters
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", broken.tm_year + 1900, broken.tm_mon + 1,
                broken.tm_mday, broken.tm_hour, broken.tm_min, broken.tm_sec, static_cast<int>(micros));
  return text;
}

// A text field of a record, up to its terminator or the end of its room. Its C0 controls stay for the
// writer to escape (\u001b); DEL, C1 controls and the marks that turn a text's direction become U+FFFD,
// as in the page, whatever a capture or an event file handed in.
template <size_t N>
std::string Text(const char (&field)[N]) {
  return platform::SafeText(std::string_view(field, strnlen(field, N)), platform::kKeepEveryC0Control);
}

// Figures rounded to what they can tell, so a float's binary tail (12.300000190734863) is not shown.
double Rounded(double value, double steps) { return std::round(value * steps) / steps; }
Json LossPercent(double percent) { return Rounded(percent, 100.0); }
Json Milliseconds(double ms) { return ms < 0.0 ? Json(nullptr) : Json(Rounded(ms, 1000.0)); }
// Latencies and counts whose -1 means "none known".
Json Known(int64_t value) { return value < 0 ? Json(nullptr) : Json(value); }

// {"asn": 15169, "name": "Google LLC"}, or null when the operator is not known.
Json OperatorField(const AddressOperator& networkOperator) {
  if (networkOperator.asn == 0) return nullptr;
  Json field;
  field[kAsn] = networkOperator.asn;
  field[kName] = Text(networkOperator.name);
  return field;
}

Json UnloggedReasonField(bool logged, UnloggedReason reason) {
  return logged ? Json(nullptr) : Json(UnloggedReasonWord(reason));
}

// What each kind of probe problem carries besides its kind.
struct ProblemShape {
  const char* word;
  bool port;
  bool error;
  bool subject;
};

ProblemShape ShapeOf(ProbeProblem::Kind kind) {
  switch (kind) {
    case ProbeProblem::Kind::kScanSocket:
      return {"scan_socket", true, true, false};
    case ProbeProblem::Kind::kUnknownHost:
      return {"unknown_host", false, true, true};
    case ProbeProblem::Kind::kSocketOption:
      return {"socket_option", false, true, true};
    case ProbeProblem::Kind::kBadAddress:
      return {"bad_address", false, false, true};
    case ProbeProblem::Kind::kProbeSocket:
      break;
  }
  return {"probe_socket", false, true, false};
}

Json Event(EventType type, timeval when) {
  Json event;
  event[kType] = EventWord(type);
  event[kSchema] = kEventSchemaVersion;
  event[kTime] = TimeText(when);
  return event;
}

// The latency a match starts with, to the opponent or to the server, and the bars the game should show.
// A line with one latency: a sample, a probe, or the first one of a match with its bars.
Json Latency(EventType type, timeval when, int latencyMs) {
  Json event = Event(type, when);
  event[kLatencyMs] = latencyMs;
  return event;
}

Json FirstLatency(EventType type, timeval when, int latencyMs, int bars) {
  Json event = Latency(type, when, latencyMs);
  event[kBars] = bars;
  return event;
}

Json Summary(const MatchSummary& summary) {
  Json figures;
  figures[kDurationS] = Rounded(summary.durationSeconds, 1e6);
  figures[kSamples] = summary.samples;
  figures[kMinMs] = Known(summary.minMs);
  figures[kMeanMs] = Milliseconds(summary.meanMs);
  figures[kMedianMs] = Milliseconds(summary.medianMs);
  figures[kP95Ms] = Known(summary.p95Ms);
  figures[kMaxMs] = Known(summary.maxMs);
  figures[kJitterMs] = Milliseconds(summary.jitterMs);
  figures[kLost] = summary.lost;
  figures[kExpected] = summary.expected;
  figures[kLossPercent] = summary.expected > 0 ? LossPercent(summary.lossPercent) : Json(nullptr);
  figures[kFailedProbes] = summary.failedProbes;
  return figures;
}

// The match's latency histogram, only its buckets that counted something, each by the latency it starts at.
Json Histogram(const MatchEnded& match) {
  Json buckets = Json::array();
  for (size_t i = 0; i < kHistogramBuckets; ++i) {
    if (match.latencyHistogram[i] == 0) continue;
    Json bucket;
    bucket[kFromMs] = static_cast<int>(i) * kHistogramBucketMs;
    bucket[kCount] = match.latencyHistogram[i];
    buckets.push_back(std::move(bucket));
  }
  return buckets;
}

// An address of someone else's machine, or the word that stands for it when the addresses are hidden.
template <size_t N>
std::string Address(const char (&field)[N], const EventStyle& style) {
  return style.hideAddresses ? std::string(kHiddenAddress) : Text(field);
}

std::string Line(const Json& event) { return event.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json EventOf(const MatchAnnounced& record, const EventStyle& style) {
  Json event = Event(EventType::kMatchAnnounced, record.when);
  event[kMode] = ModeWord(record.mode);
  event[kOpponentAddress] = Address(record.opponent, style);
  event[kOpponentPort] = record.opponentPort;
  event[kLocalAddress] = Text(record.local);
  event[kLocalPort] = record.localPort;
  event[kLocation] = Text(record.area);
  event[kOperator] = OperatorField(record.networkOperator);
  return event;
}

Json EventOf(const PeerLatency& record, const EventStyle&) {
  return FirstLatency(EventType::kPeerLatency, record.when, record.latencyMs, record.bars);
}

Json EventOf(const PeerLatencySample& record, const EventStyle&) {
  return Latency(EventType::kLatencySample, record.when, record.latencyMs);
}

Json EventOf(const LatencyFluctuation& record, const EventStyle& style) {
  Json event = Event(EventType::kLatencyFluctuation, record.when);
  event[kOpponentAddress] = Address(record.opponent, style);
  event[kLatencyMs] = record.latencyMs;
  event[kLossPercent] = record.lossPercent < 0.0f ? Json(nullptr) : LossPercent(record.lossPercent);
  return event;
}

Json EventOf(const LossReport& record, const EventStyle& style) {
  Json event = Event(EventType::kLossReport, record.when);
  event[kMode] = ModeWord(record.mode);
  event[kOpponentAddress] = Address(record.opponent, style);
  event[kLatencyMs] = Known(record.latencyMs);
  event[kLossPercent] = LossPercent(record.lossPercent);
  event[kLost] = record.lost;
  event[kExpected] = record.expected;
  event[kShown] = record.line ? "line" : "mark";
  return event;
}

Json EventOf(const RelayConfirming& record, const EventStyle&) {
  return Event(EventType::kRelayConfirming, record.when);
}
Json EventOf(const RelayResumed& record, const EventStyle&) { return Event(EventType::kRelayResumed, record.when); }
Json EventOf(const MatchCancelled& record, const EventStyle&) { return Event(EventType::kMatchCancelled, record.when); }

Json EventOf(const PlayerAnswers& record, const EventStyle&) {
  Json event = Event(EventType::kPlayerAnswers, record.when);
  event[kMode] = ModeWord(record.mode);
  event[kOpponentName] = Text(record.opponentName);
  event[kGoals] = record.goals;
  event[kConceded] = record.conceded;
  event[kBars] = record.bars;
  return event;
}

Json EventOf(const MatchEnded& record, const EventStyle& style) {
  Json event = Event(EventType::kMatchEnd, record.when);
  event[kMode] = ModeWord(record.mode);
  event[kOpponentAddress] = Address(record.opponent, style);
  event[kOpponentPort] = record.opponentPort;
  event[kLocation] = Text(record.area);
  event[kOperator] = OperatorField(record.networkOperator);
  event[kOpponentName] = Text(record.opponentName);
  event[kOpponentRating] = record.opponentRating;
  event[kGoals] = record.goals;
  event[kConceded] = record.conceded;
  event[kBars] = record.bars;
  event[kLatencyMs] = Known(record.latencyMs);
  event[kMatchesOnServer] = record.matchesOnServer;
  event[kLogged] = record.logged;
  event[kUnloggedReason] = UnloggedReasonField(record.logged, record.reason);
  event[kMonitorStopped] = record.monitorStopped;
  event[kSummary] = Summary(record.summary);
  event[kLatencyHistogram] = Histogram(record);
  return event;
}

Json EventOf(const ServerLatencyFirst& record, const EventStyle&) {
  return FirstLatency(EventType::kServerLatency, record.when, record.latencyMs, record.bars);
}

Json EventOf(const ProbeSample& record, const EventStyle&) {
  return Latency(EventType::kProbe, record.when, record.latencyMs);
}

Json EventOf(const ProbeFailed& record, const EventStyle&) { return Event(EventType::kProbeFailed, record.when); }

Json EventOf(const ScanResult& record, const EventStyle& style) {
  Json event = Event(EventType::kScanResult, record.when);
  event[kServerAddress] = Address(record.server, style);
  event[kOpenCount] = record.openCount;
  return event;
}

Json EventOf(const ProbeProblem& record, const EventStyle& style) {
  const ProblemShape shape = ShapeOf(record.kind);
  Json event = Event(EventType::kProbeProblem, record.when);
  event[kKind] = shape.word;
  event[kPort] = shape.port ? Json(record.port) : Json(nullptr);
  event[kError] = shape.error ? Json(record.error) : Json(nullptr);
  // The subject of an unknown host or a bad address is an address; a socket option's is its name.
  const bool address = record.kind != ProbeProblem::Kind::kSocketOption;
  event[kSubject] = !shape.subject ? Json(nullptr)
                    : address      ? Json(Address(record.subject, style))
                                   : Json(Text(record.subject));
  return event;
}

Json EventOf(const SpeedServerFound& record, const EventStyle& style) {
  Json event = Event(EventType::kSpeedServerFound, record.when);
  event[kNumber] = record.number;
  event[kServerAddress] = Address(record.ip, style);
  return event;
}

Json EventOf(const SpeedReport& record, const EventStyle& style) {
  Json servers = Json::array();
  const SpeedReportRows noRows;
  for (const SpeedReportRow& row : record.rows ? *record.rows : noRows) {
    Json server;
    server[kServerAddress] = Address(row.ip, style);
    server[kName] = Text(row.name);
    server[kResponses] = row.responses;
    server[kRequests] = row.requests;
    server[kFastestMs] = Known(row.fastestMs);
    server[kAverageMs] = Known(row.averageMs);
    servers.push_back(std::move(server));
  }
  Json event = Event(EventType::kSpeedReport, record.when);
  event[kServers] = std::move(servers);
  return event;
}

Json EventOf(const CaptureDrops& record, const EventStyle&) {
  Json event = Event(EventType::kCaptureDrops, record.when);
  event[kDropped] = record.dropped;
  event[kSeconds] = record.seconds;
  return event;
}

template <class... Rs>
constexpr bool EveryEncodedRecordHasAnEvent(RecordTypes<Rs...>) {
  return ((!kRecordHasEvent<Rs> || requires(const Rs& r, const EventStyle& s) { EventOf(r, s); }) && ...);
}
static_assert(EveryEncodedRecordHasAnEvent(AllRecordTypes{}), "every record with an event has its EventOf");

}  // namespace

// The station whose event it is: its address (the player's own console or PC, never hidden) and its name.
void AddStation(Json& event, const StationStamp& station) {
  if (station.address[0] == '\0') return;
  event[kStation] = Text(station.address);
  if (station.name[0] != '\0') event[kStationName] = Text(station.name);
}

template <class R>
requires kRecordHasEvent<R> std::string EncodeEvent(const R& record, const EventStyle& style) {
  Json event = EventOf(record, style);
  if constexpr (requires { record.station; }) AddStation(event, record.station);
  return Line(event);
}

std::string EncodeEvent(const Record& record, const EventStyle& style) {
  return std::visit(
      [&style](const auto& r) -> std::string {
        using R = std::decay_t<decltype(r)>;
        if constexpr (kRecordHasEvent<R>)
          return EncodeEvent(r, style);
        else
          return std::string();
      },
      record);
}

// One definition per record with an event, for the presenters that encode them as they come.
#define VANTOR_ENCODE(R) template std::string EncodeEvent<R>(const R&, const EventStyle&);
VANTOR_ENCODE(MatchAnnounced)
VANTOR_ENCODE(PeerLatency)
VANTOR_ENCODE(PeerLatencySample)
VANTOR_ENCODE(LatencyFluctuation)
VANTOR_ENCODE(LossReport)
VANTOR_ENCODE(RelayConfirming)
VANTOR_ENCODE(RelayResumed)
VANTOR_ENCODE(MatchCancelled)
VANTOR_ENCODE(PlayerAnswers)
VANTOR_ENCODE(MatchEnded)
VANTOR_ENCODE(ServerLatencyFirst)
VANTOR_ENCODE(ProbeSample)
VANTOR_ENCODE(ProbeFailed)
VANTOR_ENCODE(ScanResult)
VANTOR_ENCODE(ProbeProblem)
VANTOR_ENCODE(SpeedServerFound)
VANTOR_ENCODE(SpeedReport)
VANTOR_ENCODE(CaptureDrops)
#undef VANTOR_ENCODE

}  // namespace vantor
