// The event types and their fields (meanings: docs/events.md, checked against this table by the tests).
#include "presentation/event_table.h"

#include <array>

namespace vantor {
namespace {

using namespace event_field;
using K = FieldKind;

constexpr EventField F(const char* name, K kind, const char* within = nullptr) { return {name, kind, false, within}; }
constexpr EventField Nullable(const char* name, K kind, const char* within = nullptr) {
  return {name, kind, true, within};
}

// Absent from a line that belongs to no station (capture_drops, a line before any station was found), and
// the name from a station the player did not name.
constexpr EventField Optional(const char* name, K kind) { return {name, kind, false, nullptr, true}; }

constexpr EventField kEveryLine[] = {F(kType, K::kString), F(kSchema, K::kInteger), Nullable(kTime, K::kString),
                                     Optional(kStation, K::kString), Optional(kStationName, K::kString)};

constexpr EventField kMatchAnnouncedFields[] = {F(kMode, K::kString),         F(kOpponentAddress, K::kString),
                                                F(kOpponentPort, K::kInteger), F(kLocalAddress, K::kString),
                                                F(kLocalPort, K::kInteger),    F(kLocation, K::kString),
                                                Nullable(kOperator, K::kObject), F(kAsn, K::kInteger, kOperator),
                                                F(kName, K::kString, kOperator)};
constexpr EventField kFirstLatencyFields[] = {F(kLatencyMs, K::kInteger), F(kBars, K::kInteger)};
constexpr EventField kLatencyFields[] = {F(kLatencyMs, K::kInteger)};
constexpr EventField kFluctuationFields[] = {F(kOpponentAddress, K::kString), F(kLatencyMs, K::kInteger),
                                             Nullable(kLossPercent, K::kNumber)};
constexpr EventField kLossReportFields[] = {F(kMode, K::kString),        F(kOpponentAddress, K::kString),
                                            Nullable(kLatencyMs, K::kInteger), F(kLossPercent, K::kNumber),
                                            F(kLost, K::kInteger),       F(kExpected, K::kInteger),
                                            F(kShown, K::kString)};
constexpr EventField kPlayerAnswersFields[] = {F(kMode, K::kString), F(kOpponentName, K::kString), F(kGoals, K::kInteger),
                                              F(kConceded, K::kInteger), F(kBars, K::kInteger)};
constexpr EventField kMatchEndFields[] = {
    F(kMode, K::kString),
    F(kOpponentAddress, K::kString),
    F(kOpponentPort, K::kInteger),
    F(kLocation, K::kString),
    Nullable(kOperator, K::kObject),
    F(kAsn, K::kInteger, kOperator),
    F(kName, K::kString, kOperator),
    F(kOpponentName, K::kString),
    F(kOpponentRating, K::kInteger),
    F(kGoals, K::kInteger),
    F(kConceded, K::kInteger),
    F(kBars, K::kInteger),
    Nullable(kLatencyMs, K::kInteger),
    F(kMatchesOnServer, K::kInteger),
    F(kLogged, K::kBoolean),
    Nullable(kUnloggedReason, K::kString),
    F(kMonitorStopped, K::kBoolean),
    F(kSummary, K::kObject),
    F(kDurationS, K::kNumber, kSummary),
    F(kSamples, K::kInteger, kSummary),
    Nullable(kMinMs, K::kInteger, kSummary),
    Nullable(kMeanMs, K::kNumber, kSummary),
    Nullable(kMedianMs, K::kNumber, kSummary),
    Nullable(kP95Ms, K::kInteger, kSummary),
    Nullable(kMaxMs, K::kInteger, kSummary),
    Nullable(kJitterMs, K::kNumber, kSummary),
    F(kLost, K::kInteger, kSummary),
    F(kExpected, K::kInteger, kSummary),
    Nullable(kLossPercent, K::kNumber, kSummary),
    F(kFailedProbes, K::kInteger, kSummary),
    F(kLatencyHistogram, K::kArray),
    F(kFromMs, K::kInteger, kLatencyHistogram),
    F(kCount, K::kInteger, kLatencyHistogram),
};
constexpr EventField kScanResultFields[] = {F(kServerAddress, K::kString), F(kOpenCount, K::kInteger)};
constexpr EventField kProbeProblemFields[] = {F(kKind, K::kString), Nullable(kPort, K::kInteger),
                                              Nullable(kError, K::kInteger), Nullable(kSubject, K::kString)};
constexpr EventField kSpeedServerFoundFields[] = {F(kNumber, K::kInteger), F(kServerAddress, K::kString)};
constexpr EventField kSpeedReportFields[] = {
    F(kServers, K::kArray),
    F(kServerAddress, K::kString, kServers),
    F(kName, K::kString, kServers),
    F(kResponses, K::kInteger, kServers),
    F(kRequests, K::kInteger, kServers),
    Nullable(kFastestMs, K::kInteger, kServers),
    Nullable(kAverageMs, K::kInteger, kServers),
};
constexpr EventField kCaptureDropsFields[] = {F(kDropped, K::kInteger), F(kSeconds, K::kInteger)};

constexpr EventTypeEntry kTypes[] = {
    {EventType::kMatchAnnounced, "match_announced", kMatchAnnouncedFields},
    {EventType::kPeerLatency, "peer_latency", kFirstLatencyFields},
    {EventType::kLatencySample, "latency_sample", kLatencyFields},
    {EventType::kLatencyFluctuation, "latency_fluctuation", kFluctuationFields},
    {EventType::kLossReport, "loss_report", kLossReportFields},
    {EventType::kRelayConfirming, "relay_confirming", {}},
    {EventType::kRelayResumed, "relay_resumed", {}},
    {EventType::kMatchCancelled, "match_cancelled", {}},
    {EventType::kPlayerAnswers, "player_answers", kPlayerAnswersFields},
    {EventType::kMatchEnd, "match_end", kMatchEndFields},
    {EventType::kServerLatency, "server_latency", kFirstLatencyFields},
    {EventType::kProbe, "probe", kLatencyFields},
    {EventType::kProbeFailed, "probe_failed", {}},
    {EventType::kScanResult, "scan_result", kScanResultFields},
    {EventType::kProbeProblem, "probe_problem", kProbeProblemFields},
    {EventType::kSpeedServerFound, "speed_server_found", kSpeedServerFoundFields},
    {EventType::kSpeedReport, "speed_report", kSpeedReportFields},
    {EventType::kCaptureDrops, "capture_drops", kCaptureDropsFields},
};

constexpr bool InTheOrderOfTheirTypes() {
  for (size_t i = 0; i < std::size(kTypes); ++i)
    if (static_cast<size_t>(kTypes[i].type) != i) return false;
  return true;
}
static_assert(InTheOrderOfTheirTypes(), "EventWord looks a type up by its place");
static_assert(static_cast<size_t>(EventType::kCaptureDrops) + 1 == std::size(kTypes), "a type without a row");

struct ModeWordRow {
  int32_t mode;
  const char* word;
};
constexpr ModeWordRow kModeWords[] = {
    {kModePeerToPeer, "peer_to_peer"}, {kModeRelayed, "relayed"}, {kModeBadServer, "bad_server"}};

struct ReasonWordRow {
  UnloggedReason reason;
  const char* word;
};
constexpr ReasonWordRow kReasonWords[] = {
    {UnloggedReason::kCancelledBeforeConfirmation, "cancelled_before_confirmation"},
    {UnloggedReason::kNeverReachedLoggingPoint, "never_reached_logging_point"},
    {UnloggedReason::kReplacedByNewMatch, "replaced_by_new_match"},
    {UnloggedReason::kCaptureEnded, "capture_ended"},
    {UnloggedReason::kMonitorStopped, "monitor_stopped"},
};

}  // namespace

const char* ModeWord(int32_t mode) {
  for (const ModeWordRow& row : kModeWords)
    if (row.mode == mode) return row.word;
  return "none";
}

int32_t ModeOfWord(std::string_view word) {
  for (const ModeWordRow& row : kModeWords)
    if (word == row.word) return row.mode;
  return kModeNone;
}

const char* UnloggedReasonWord(UnloggedReason reason) {
  for (const ReasonWordRow& row : kReasonWords)
    if (row.reason == reason) return row.word;
  return "unknown";
}

UnloggedReason UnloggedReasonOfWord(std::string_view word) {
  for (const ReasonWordRow& row : kReasonWords)
    if (word == row.word) return row.reason;
  return UnloggedReason::kNone;
}

std::span<const EventTypeEntry> EventTypes() { return kTypes; }

std::span<const EventField> CommonEventFields() { return kEveryLine; }

const char* EventWord(EventType type) { return kTypes[static_cast<size_t>(type)].word; }

std::optional<EventType> EventTypeOfWord(std::string_view word) {
  for (const EventTypeEntry& entry : kTypes)
    if (word == entry.word) return entry.type;
  return std::nullopt;
}

const char* FieldKindWord(FieldKind kind) {
  switch (kind) {
    case FieldKind::kInteger:
      return "integer";
    case FieldKind::kNumber:
      return "number";
    case FieldKind::kString:
      return "string";
    case FieldKind::kBoolean:
      return "boolean";
    case FieldKind::kObject:
      return "object";
    case FieldKind::kArray:
      break;
  }
  return "array";
}

}  // namespace vantor
