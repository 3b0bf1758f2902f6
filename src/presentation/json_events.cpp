// Turns each record into one line of JSON (field names and meanings: docs/events.md) and writes it whole.
#include "presentation/json_events.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/console_out.h"
#include "records/match_records.h"
#include "platform/append_file.h"
#include "platform/calendar.h"
#include "platform/output_failures.h"
#include "platform/safe_text.h"
#include "records/capture_records.h"
#include "records/probe_records.h"
#include "records/speed_records.h"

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

// One line: invalid UTF-8 from the network or the keyboard becomes U+FFFD instead of an exception, and
// control bytes (a colour code's escape among them) are written as \u escapes.
std::string Line(const Json& event) {
  return event.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

}  // namespace

JsonEventWriter::JsonEventWriter(int fd, bool ownsFd, std::string name)
    : fd_(fd),
      ownsFd_(ownsFd),
      regularFile_([fd] {
        struct stat info {};
        return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
      }()),
      name_(std::move(name)) {}

JsonEventWriter::~JsonEventWriter() {
  if (ownsFd_) close(fd_);
}

void JsonEventWriter::WriteLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(writeLock_);
  struct stat before {};
  const bool sized = regularFile_ && fstat(fd_, &before) == 0;
  if (platform::WriteAll(fd_, line.data(), line.size())) return;
  const int error = errno;
  // Take back a line cut short (a full disk), so the file never holds half an event for a reader to trip on.
  const bool cutLineLeft = sized && ftruncate(fd_, before.st_size) != 0;
  if (failed_.exchange(true, std::memory_order_relaxed)) return;
  console::PrintErr("\nUnable to write the event file %s: %s%s\n", name_.c_str(), std::strerror(error),
                    cutLineLeft ? " (its last line may be cut short)" : "");
  platform::NoteOutputFailure("event file", name_, std::strerror(error));
}

void JsonEventWriter::Handle(const MatchAnnounced& record) {
  Json event = Event(EventType::kMatchAnnounced, record.when);
  event[kMode] = ModeWord(record.mode);
  event[kOpponentAddress] = Text(record.opponent);
  event[kOpponentPort] = record.opponentPort;
  event[kLocalAddress] = Text(record.local);
  event[kLocalPort] = record.localPort;
  event[kLocation] = Text(record.area);
  event[kOperator] = OperatorField(record.networkOperator);
  WriteLine(Line(event));
}

void JsonEventWriter::Handle(const PeerLatency& record) {
  WriteLine(Line(FirstLatency(EventType::kPeerLatency, record.when, record.latencyMs, record.bars)));
}

void JsonEventWriter::Handle(const PeerLatencySample& record) {
  WriteLine(Line(Latency(EventType::kLatencySample, record.when, record.latencyMs)));
}

void JsonEventWriter::Handle(const LatencyFluctuation& record) {
  Json event = Event(EventType::kLatencyFluctuation, record.when);
  event[kOpponentAddress] = Text(record.opponent);
  event[kLatencyMs] = record.latencyMs;
  event[kLossPercent] = record.lossPercent < 0.0f ? Json(nullptr) : LossPercent(record.lossPercent);
  WriteLine(Line(event));
}

void JsonEventWriter::Handle(const LossReport& record) {
  Json event = Event(EventType::kLossReport, record.when);
  event[kMode] = ModeWord(record.mode);
  event[kOpponentAddress] = Text(record.opponent);
  event[kLatencyMs] = Known(record.latencyMs);
  event[kLossPercent] = LossPercent(record.lossPercent);
  event[kLost] = record.lost;
  event[kExpected] = record.expected;
  event[kShown] = record.line ? "line" : "mark";
  WriteLine(Line(event));
}

void JsonEventWriter::Handle(const RelayConfirming& record) {
  WriteLine(Line(Event(EventType::kRelayConfirming, record.when)));
}

void JsonEventWriter::Handle(const RelayResumed& record) {
  WriteLine(Line(Event(EventType::kRelayResumed, record.when)));
}

void JsonEventWriter::Handle(const MatchCancelled& record) {
  WriteLine(Line(Event(EventType::kMatchCancelled, record.when)));
}

void JsonEventWriter::Handle(const MatchEnded& record) {
  Json event = Event(EventType::kMatchEnd, record.when);
  event[kMode] = ModeWord(record.mode);
  event[kOpponentAddress] = Text(record.opponent);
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
  WriteLine(Line(event));
}

void JsonEventWriter::Handle(const ServerLatencyFirst& record) {
  WriteLine(Line(FirstLatency(EventType::kServerLatency, record.when, record.latencyMs, record.bars)));
}

void JsonEventWriter::Handle(const ProbeSample& record) {
  WriteLine(Line(Latency(EventType::kProbe, record.when, record.latencyMs)));
}

void JsonEventWriter::Handle(const ProbeFailed& record) { WriteLine(Line(Event(EventType::kProbeFailed, record.when))); }

void JsonEventWriter::Handle(const ScanResult& record) {
  Json event = Event(EventType::kScanResult, record.when);
  event[kServerAddress] = Text(record.server);
  event[kOpenCount] = record.openCount;
  WriteLine(Line(event));
}

void JsonEventWriter::Handle(const ProbeProblem& record) {
  const ProblemShape shape = ShapeOf(record.kind);
  Json event = Event(EventType::kProbeProblem, record.when);
  event[kKind] = shape.word;
  event[kPort] = shape.port ? Json(record.port) : Json(nullptr);
  event[kError] = shape.error ? Json(record.error) : Json(nullptr);
  event[kSubject] = shape.subject ? Json(Text(record.subject)) : Json(nullptr);
  WriteLine(Line(event));
}

void JsonEventWriter::Handle(const SpeedServerFound& record) {
  Json event = Event(EventType::kSpeedServerFound, record.when);
  event[kNumber] = record.number;
  event[kServerAddress] = Text(record.ip);
  WriteLine(Line(event));
}

void JsonEventWriter::Handle(const SpeedReport& record) {
  Json servers = Json::array();
  const SpeedReportRows noRows;
  for (const SpeedReportRow& row : record.rows ? *record.rows : noRows) {
    Json server;
    server[kServerAddress] = Text(row.ip);
    server[kName] = Text(row.name);
    server[kResponses] = row.responses;
    server[kRequests] = row.requests;
    server[kFastestMs] = Known(row.fastestMs);
    server[kAverageMs] = Known(row.averageMs);
    servers.push_back(std::move(server));
  }
  Json event = Event(EventType::kSpeedReport, record.when);
  event[kServers] = std::move(servers);
  WriteLine(Line(event));
}

void JsonEventWriter::Handle(const CaptureDrops& record) {
  Json event = Event(EventType::kCaptureDrops, record.when);
  event[kDropped] = record.dropped;
  event[kSeconds] = record.seconds;
  WriteLine(Line(event));
}

std::unique_ptr<JsonEventWriter> OpenJsonEvents(const std::string& path, std::string* error) {
  if (path == "-") return std::make_unique<JsonEventWriter>(STDOUT_FILENO, false, "standard output");
  bool created = false;
  const char* why = nullptr;
  const int fd = platform::OpenForAppending(path.c_str(), &created, &why);
  if (fd < 0) {
    if (error != nullptr) *error = why;
    return nullptr;
  }
  return std::make_unique<JsonEventWriter>(fd, true, path);
}

}  // namespace vantor
