// The event stream's one table: every event type, its word and its fields, for the writer, the reader
// and the check of docs/events.md alike.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "records/match_records.h"

namespace vantor {

// The version every line carries in "schema"; raised whenever a field changes meaning or goes away.
inline constexpr int kEventSchemaVersion = 1;

enum class EventType {
  kMatchAnnounced,
  kPeerLatency,
  kLatencySample,
  kLatencyFluctuation,
  kLossReport,
  kRelayConfirming,
  kRelayResumed,
  kMatchCancelled,
  kPlayerAnswers,
  kMatchEnd,
  kServerLatency,
  kProbe,
  kProbeFailed,
  kScanResult,
  kProbeProblem,
  kSpeedServerFound,
  kSpeedReport,
  kCaptureDrops,
};

// The names of the fields, as the writer writes them and the reader looks for them.
namespace event_field {
inline constexpr char kType[] = "type";
inline constexpr char kSchema[] = "schema";
inline constexpr char kTime[] = "time";
inline constexpr char kStation[] = "station";
inline constexpr char kStationName[] = "station_name";
inline constexpr char kMode[] = "mode";
inline constexpr char kOpponentAddress[] = "opponent_address";
inline constexpr char kOpponentPort[] = "opponent_port";
inline constexpr char kLocalAddress[] = "local_address";
inline constexpr char kLocalPort[] = "local_port";
inline constexpr char kLocation[] = "location";
inline constexpr char kOperator[] = "operator";
inline constexpr char kAsn[] = "asn";
inline constexpr char kLatencyMs[] = "latency_ms";
inline constexpr char kBars[] = "bars";
inline constexpr char kLossPercent[] = "loss_percent";
inline constexpr char kLost[] = "lost";
inline constexpr char kExpected[] = "expected";
inline constexpr char kShown[] = "shown";
inline constexpr char kOpponentName[] = "opponent_name";
inline constexpr char kOpponentRating[] = "opponent_rating";
inline constexpr char kGoals[] = "goals";
inline constexpr char kConceded[] = "conceded";
inline constexpr char kMatchesOnServer[] = "matches_on_server";
inline constexpr char kLogged[] = "logged";
inline constexpr char kUnloggedReason[] = "unlogged_reason";
inline constexpr char kMonitorStopped[] = "monitor_stopped";
inline constexpr char kSummary[] = "summary";
inline constexpr char kDurationS[] = "duration_s";
inline constexpr char kSamples[] = "samples";
inline constexpr char kMinMs[] = "min_ms";
inline constexpr char kMeanMs[] = "mean_ms";
inline constexpr char kMedianMs[] = "median_ms";
inline constexpr char kP95Ms[] = "p95_ms";
inline constexpr char kMaxMs[] = "max_ms";
inline constexpr char kJitterMs[] = "jitter_ms";
inline constexpr char kFailedProbes[] = "failed_probes";
inline constexpr char kLatencyHistogram[] = "latency_histogram";
inline constexpr char kFromMs[] = "from_ms";
inline constexpr char kCount[] = "count";
inline constexpr char kServerAddress[] = "server_address";
inline constexpr char kOpenCount[] = "open_count";
inline constexpr char kKind[] = "kind";
inline constexpr char kPort[] = "port";
inline constexpr char kError[] = "error";
inline constexpr char kSubject[] = "subject";
inline constexpr char kNumber[] = "number";
inline constexpr char kServers[] = "servers";
inline constexpr char kName[] = "name";
inline constexpr char kResponses[] = "responses";
inline constexpr char kRequests[] = "requests";
inline constexpr char kFastestMs[] = "fastest_ms";
inline constexpr char kAverageMs[] = "average_ms";
inline constexpr char kDropped[] = "dropped";
inline constexpr char kSeconds[] = "seconds";
}  // namespace event_field

// A field's JSON type, as docs/events.md names it.
enum class FieldKind { kInteger, kNumber, kString, kBoolean, kObject, kArray };

struct EventField {
  const char* name;
  FieldKind kind;
  bool nullable = false;
  const char* within = nullptr;  // the object field it is a member of, or the array whose rows hold it
  bool optional = false;         // may be absent from a line ("or absent" in the document)
};

struct EventTypeEntry {
  EventType type;
  const char* word;
  std::span<const EventField> fields;  // beyond the ones every line has, in the order written
};

// Every event type, in the order of EventType.
std::span<const EventTypeEntry> EventTypes();

// The fields every line has.
std::span<const EventField> CommonEventFields();

// The word that names a type in "type".
const char* EventWord(EventType type);

// The type a word names; none for a word that names no type of this schema.
std::optional<EventType> EventTypeOfWord(std::string_view word);

// The words of a match's mode ("peer_to_peer", "relayed", "bad_server"; "none" for any other) and back
// (kModeNone for a word that names no mode).
const char* ModeWord(int32_t mode);
int32_t ModeOfWord(std::string_view word);

// The words of why a match has no log line ("unknown" for kNone) and back (kNone for any other word).
const char* UnloggedReasonWord(UnloggedReason reason);
UnloggedReason UnloggedReasonOfWord(std::string_view word);

// "integer", "number", "string", "boolean", "object" or "array".
const char* FieldKindWord(FieldKind kind);

}  // namespace vantor
