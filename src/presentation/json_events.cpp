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
#include "platform/output_failures.h"
#include "platform/safe_text.h"
#include "records/capture_records.h"
#include "records/probe_records.h"
#include "records/speed_records.h"

namespace vantor {
namespace {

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
  if (gmtime_r(&clock, &broken) == nullptr) return nullptr;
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

const char* ModeWord(int32_t mode) {
  switch (mode) {
    case kModePeerToPeer:
      return "peer_to_peer";
    case kModeRelayed:
      return "relayed";
    case kModeBadServer:
      return "bad_server";
    default:
      return "none";
  }
}

Json UnloggedReasonWord(bool logged, UnloggedReason reason) {
  if (logged) return nullptr;
  switch (reason) {
    case UnloggedReason::kCancelledBeforeConfirmation:
      return "cancelled_before_confirmation";
    case UnloggedReason::kNeverReachedLoggingPoint:
      return "never_reached_logging_point";
    case UnloggedReason::kReplacedByNewMatch:
      return "replaced_by_new_match";
    case UnloggedReason::kCaptureEnded:
      return "capture_ended";
    case UnloggedReason::kMonitorStopped:
      return "monitor_stopped";
    case UnloggedReason::kNone:
      break;
  }
  return "unknown";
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

Json Event(const char* type, timeval when) {
  Json event;
  event["type"] = type;
  event["schema"] = kEventSchemaVersion;
  event["time"] = TimeText(when);
  return event;
}

// The latency a match starts with, to the opponent or to the server, and the bars the game should show.
// A line with one latency: a sample, a probe, or the first one of a match with its bars.
Json Latency(const char* type, timeval when, int latencyMs) {
  Json event = Event(type, when);
  event["latency_ms"] = latencyMs;
  return event;
}

Json FirstLatency(const char* type, timeval when, int latencyMs, int bars) {
  Json event = Latency(type, when, latencyMs);
  event["bars"] = bars;
  return event;
}

Json Summary(const MatchSummary& summary) {
  Json figures;
  figures["duration_s"] = Rounded(summary.durationSeconds, 1e6);
  figures["samples"] = summary.samples;
  figures["min_ms"] = Known(summary.minMs);
  figures["mean_ms"] = Milliseconds(summary.meanMs);
  figures["median_ms"] = Milliseconds(summary.medianMs);
  figures["p95_ms"] = Known(summary.p95Ms);
  figures["max_ms"] = Known(summary.maxMs);
  figures["jitter_ms"] = Milliseconds(summary.jitterMs);
  figures["lost"] = summary.lost;
  figures["expected"] = summary.expected;
  figures["loss_percent"] = summary.expected > 0 ? LossPercent(summary.lossPercent) : Json(nullptr);
  figures["failed_probes"] = summary.failedProbes;
  return figures;
}

// The match's latency histogram, only its buckets that counted something, each by the latency it starts at.
Json Histogram(const MatchEnded& match) {
  Json buckets = Json::array();
  for (size_t i = 0; i < kHistogramBuckets; ++i) {
    if (match.latencyHistogram[i] == 0) continue;
    Json bucket;
    bucket["from_ms"] = static_cast<int>(i) * kHistogramBucketMs;
    bucket["count"] = match.latencyHistogram[i];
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
  Json event = Event("match_announced", record.when);
  event["mode"] = ModeWord(record.mode);
  event["opponent_address"] = Text(record.opponent);
  event["opponent_port"] = record.opponentPort;
  event["local_address"] = Text(record.local);
  event["local_port"] = record.localPort;
  event["location"] = Text(record.area);
  WriteLine(Line(event));
}

void JsonEventWriter::Handle(const PeerLatency& record) {
  WriteLine(Line(FirstLatency("peer_latency", record.when, record.latencyMs, record.bars)));
}

void JsonEventWriter::Handle(const PeerLatencySample& record) {
  WriteLine(Line(Latency("latency_sample", record.when, record.latencyMs)));
}

void JsonEventWriter::Handle(const LatencyFluctuation& record) {
  Json event = Event("latency_fluctuation", record.when);
  event["opponent_address"] = Text(record.opponent);
  event["latency_ms"] = record.latencyMs;
  event["loss_percent"] = record.lossPercent < 0.0f ? Json(nullptr) : LossPercent(record.lossPercent);
  WriteLine(Line(event));
}

void JsonEventWriter::Handle(const LossReport& record) {
  Json event = Event("loss_report", record.when);
  event["mode"] = ModeWord(record.mode);
  event["opponent_address"] = Text(record.opponent);
  event["latency_ms"] = Known(record.latencyMs);
  event["loss_percent"] = LossPercent(record.lossPercent);
  event["lost"] = record.lost;
  event["expected"] = record.expected;
  event["shown"] = record.line ? "line" : "mark";
  WriteLine(Line(event));
}

void JsonEventWriter::Handle(const RelayConfirming& record) { WriteLine(Line(Event("relay_confirming", record.when))); }

void JsonEventWriter::Handle(const RelayResumed& record) { WriteLine(Line(Event("relay_resumed", record.when))); }

void JsonEventWriter::Handle(const MatchCancelled& record) { WriteLine(Line(Event("match_cancelled", record.when))); }

void JsonEventWriter::Handle(const MatchEnded& record) {
  Json event = Event("match_end", record.when);
  event["mode"] = ModeWord(record.mode);
  event["opponent_address"] = Text(record.opponent);
  event["opponent_port"] = record.opponentPort;
  event["location"] = Text(record.area);
  event["opponent_name"] = Text(record.opponentName);
  event["opponent_rating"] = record.opponentRating;
  event["goals"] = record.goals;
  event["conceded"] = record.conceded;
  event["bars"] = record.bars;
  event["latency_ms"] = Known(record.latencyMs);
  event["matches_on_server"] = record.matchesOnServer;
  event["logged"] = record.logged;
  event["unlogged_reason"] = UnloggedReasonWord(record.logged, record.reason);
  event["monitor_stopped"] = record.monitorStopped;
  event["summary"] = Summary(record.summary);
  event["latency_histogram"] = Histogram(record);
  WriteLine(Line(event));
}

void JsonEventWriter::Handle(const ServerLatencyFirst& record) {
  WriteLine(Line(FirstLatency("server_latency", record.when, record.latencyMs, record.bars)));
}

void JsonEventWriter::Handle(const ProbeSample& record) { WriteLine(Line(Latency("probe", record.when, record.latencyMs))); }

void JsonEventWriter::Handle(const ProbeFailed& record) { WriteLine(Line(Event("probe_failed", record.when))); }

void JsonEventWriter::Handle(const ScanResult& record) {
  Json event = Event("scan_result", record.when);
  event["server_address"] = Text(record.server);
  event["open_count"] = record.openCount;
  WriteLine(Line(event));
}

void JsonEventWriter::Handle(const ProbeProblem& record) {
  const ProblemShape shape = ShapeOf(record.kind);
  Json event = Event("probe_problem", record.when);
  event["kind"] = shape.word;
  event["port"] = shape.port ? Json(record.port) : Json(nullptr);
  event["error"] = shape.error ? Json(record.error) : Json(nullptr);
  event["subject"] = shape.subject ? Json(Text(record.subject)) : Json(nullptr);
  WriteLine(Line(event));
}

void JsonEventWriter::Handle(const SpeedServerFound& record) {
  Json event = Event("speed_server_found", record.when);
  event["number"] = record.number;
  event["server_address"] = Text(record.ip);
  WriteLine(Line(event));
}

void JsonEventWriter::Handle(const SpeedReport& record) {
  Json servers = Json::array();
  const int rows = std::clamp(record.rowCount, 0, kSpeedReportRowsMax);
  for (int i = 0; i < rows; ++i) {
    const SpeedReportRow& row = record.rows[i];
    Json server;
    server["server_address"] = Text(row.ip);
    server["name"] = Text(row.name);
    server["responses"] = row.responses;
    server["requests"] = row.requests;
    server["fastest_ms"] = Known(row.fastestMs);
    server["average_ms"] = Known(row.averageMs);
    servers.push_back(std::move(server));
  }
  Json event = Event("speed_report", record.when);
  event["servers"] = std::move(servers);
  WriteLine(Line(event));
}

void JsonEventWriter::Handle(const CaptureDrops& record) {
  Json event = Event("capture_drops", record.when);
  event["dropped"] = record.dropped;
  event["seconds"] = record.seconds;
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
