// Turns event lines (docs/events.md) back into the records they were written from.
#include "presentation/event_reader.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "records/match_records.h"
#include "platform/calendar.h"
#include "platform/safe_text.h"
#include "presentation/event_table.h"
#include "records/capture_records.h"
#include "records/probe_records.h"

namespace vantor {
namespace {

using namespace event_field;
using Json = nlohmann::json;

// The number of `digits` digits at text[at], or -1.
int DigitsAt(std::string_view text, size_t at, size_t digits) {
  int value = 0;
  if (at + digits > text.size()) return -1;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + digits, value);
  return error == std::errc() && end == text.data() + at + digits ? value : -1;
}

// "2026-12-13T08:15:02.123456Z", as the stream writes it; a null or other time reads as the epoch. Half a
// million events are read for a long history, so the fixed layout is read directly.
timeval TimeOf(const Json& event) {
  timeval when{};
  const auto time = event.find(kTime);
  if (time == event.end() || !time->is_string()) return when;
  const std::string_view text = time->get_ref<const std::string&>();
  const int fields[] = {DigitsAt(text, 0, 4),  DigitsAt(text, 5, 2),  DigitsAt(text, 8, 2), DigitsAt(text, 11, 2),
                        DigitsAt(text, 14, 2), DigitsAt(text, 17, 2), DigitsAt(text, 20, 6)};
  for (const int field : fields)
    if (field < 0) return when;
  if (text.size() != 27 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != '.' || text[26] != 'Z')
    return when;
  tm broken{};
  broken.tm_year = fields[0] - 1900;
  broken.tm_mon = fields[1] - 1;
  broken.tm_mday = fields[2];
  broken.tm_hour = fields[3];
  broken.tm_min = fields[4];
  broken.tm_sec = fields[5];
  when.tv_sec = platform::SecondsOfUtcCalendar(&broken);
  when.tv_usec = static_cast<decltype(when.tv_usec)>(fields[6]);
  return when;
}

double NumberOf(const Json& event, const char* name, double absent) {
  const auto field = event.find(name);
  return field != event.end() && field->is_number() ? field->get<double>() : absent;
}

// A whole number as the records hold it; a file from elsewhere may hold any number, so it is clamped
// into range rather than converted past it.
int64_t WholeOf(const Json& event, const char* name, int64_t absent, int64_t lowest, int64_t highest) {
  const double value = NumberOf(event, name, static_cast<double>(absent));
  if (!(value >= static_cast<double>(lowest))) return lowest;
  if (value >= static_cast<double>(highest)) return highest;
  return static_cast<int64_t>(value);
}

// A percentage, 0 to 100 (lowest: -1 where that stands for none), clamped like a whole number: the
// record holds a float, and the charts count hundredths in an int32.
float PercentOf(const Json& event, const char* name, double lowest) {
  return static_cast<float>(std::clamp(NumberOf(event, name, lowest), lowest, 100.0));
}

int IntOf(const Json& event, const char* name, int absent = 0) {
  return static_cast<int>(WholeOf(event, name, absent, INT32_MIN, INT32_MAX));
}

template <size_t N>
void TextOf(const Json& event, const char* name, char (&field)[N]) {
  const auto value = event.find(name);
  const std::string text = value != event.end() && value->is_string() ? value->get<std::string>() : "";
  std::snprintf(field, N, "%s", text.c_str());
}

// The operator object; unknown when it is null or absent (files written before it was), or when its
// number is not one an operator can have.
AddressOperator OperatorOf(const Json& event) {
  AddressOperator found;
  const auto field = event.find(kOperator);
  if (field == event.end() || !field->is_object()) return found;
  const int64_t asn = WholeOf(*field, kAsn, 0, 0, UINT32_MAX);
  if (asn <= 0 || asn >= UINT32_MAX) return found;
  found.asn = static_cast<uint32_t>(asn);
  const auto name = field->find(kName);
  if (name != field->end() && name->is_string())
    platform::CopySafeText(found.name, sizeof found.name, name->get_ref<const std::string&>());
  return found;
}

// A word field as a string, empty when absent or of another type.
std::string_view WordOf(const Json& event, const char* name) {
  const auto value = event.find(name);
  return value != event.end() && value->is_string() ? std::string_view(value->get_ref<const std::string&>())
                                                    : std::string_view();
}

MatchSummary SummaryOf(const Json& figures) {
  MatchSummary summary;
  if (!figures.is_object()) return summary;
  summary.durationSeconds = NumberOf(figures, kDurationS, 0.0);
  summary.samples = IntOf(figures, kSamples);
  summary.minMs = IntOf(figures, kMinMs, -1);
  summary.meanMs = NumberOf(figures, kMeanMs, -1.0);
  summary.medianMs = NumberOf(figures, kMedianMs, -1.0);
  summary.p95Ms = IntOf(figures, kP95Ms, -1);
  summary.maxMs = IntOf(figures, kMaxMs, -1);
  summary.jitterMs = NumberOf(figures, kJitterMs, -1.0);
  summary.lost = WholeOf(figures, kLost, 0, 0, INT64_MAX / 2);
  summary.expected = WholeOf(figures, kExpected, 0, 0, INT64_MAX / 2);
  summary.lossPercent = NumberOf(figures, kLossPercent, 0.0);
  summary.failedProbes = IntOf(figures, kFailedProbes);
  return summary;
}

// The match end carries the match's figures; the record is large, so it is built once and reused.
void HandMatchEnd(const Json& event, const StationStamp& station, MatchEnded* ended, RecordSink& sink) {
  *ended = MatchEnded{};
  ended->station = station;
  ended->when = TimeOf(event);
  ended->mode = ModeOfWord(WordOf(event, kMode));
  TextOf(event, kOpponentAddress, ended->opponent);
  ended->opponentPort = static_cast<uint16_t>(IntOf(event, kOpponentPort));
  TextOf(event, kLocation, ended->area);
  ended->networkOperator = OperatorOf(event);
  const auto logged = event.find(kLogged);
  ended->logged = logged != event.end() && logged->is_boolean() && logged->get<bool>();
  ended->reason = ended->logged ? UnloggedReason::kNone : UnloggedReasonOfWord(WordOf(event, kUnloggedReason));
  const auto summary = event.find(kSummary);
  if (summary != event.end()) ended->summary = SummaryOf(*summary);
  const auto histogram = event.find(kLatencyHistogram);
  if (histogram != event.end() && histogram->is_array())
    for (const Json& bucket : *histogram) {
      if (!bucket.is_object()) continue;
      const int index = IntOf(bucket, kFromMs, -1) / kHistogramBucketMs;
      if (IntOf(bucket, kFromMs, -1) >= 0 && index < static_cast<int>(kHistogramBuckets))
        ended->latencyHistogram[index] = IntOf(bucket, kCount);
    }
  sink.On(*ended);
}

// False for a line that is not an event of this schema.
bool Hand(const Json& event, MatchEnded* ended, RecordSink& sink) {
  if (!event.is_object() || IntOf(event, kSchema) != kEventSchemaVersion) return false;
  const auto type = event.find(kType);
  if (type == event.end() || !type->is_string()) return false;
  const std::optional<EventType> known = EventTypeOfWord(type->get_ref<const std::string&>());
  if (!known) return true;  // a type of this schema the reader has no use for (from a later version)
  const timeval when = TimeOf(event);
  // Every record of a station's event carries its station, for the report's grouping.
  StationStamp station;
  TextOf(event, kStation, station.address);
  TextOf(event, kStationName, station.name);
  const auto give = [&sink, &station](auto record) {
    record.station = station;
    sink.On(record);
  };
  switch (*known) {
    case EventType::kLossReport: {
      LossReport r;
      r.when = when;
      r.mode = ModeOfWord(WordOf(event, kMode));
      TextOf(event, kOpponentAddress, r.opponent);
      r.latencyMs = IntOf(event, kLatencyMs, -1);
      r.lossPercent = PercentOf(event, kLossPercent, 0.0);
      r.lost = IntOf(event, kLost);
      r.expected = IntOf(event, kExpected);
      r.line = WordOf(event, kShown) == "line";
      give(r);
      break;
    }
    case EventType::kLatencySample:
      give(PeerLatencySample{when, IntOf(event, kLatencyMs)});
      break;
    case EventType::kProbe:
      give(ProbeSample{when, IntOf(event, kLatencyMs)});
      break;
    case EventType::kProbeFailed:
      give(ProbeFailed{.when = when});
      break;
    case EventType::kLatencyFluctuation: {
      LatencyFluctuation r;
      r.when = when;
      TextOf(event, kOpponentAddress, r.opponent);
      r.latencyMs = IntOf(event, kLatencyMs);
      r.lossPercent = PercentOf(event, kLossPercent, -1.0);
      give(r);
      break;
    }
    case EventType::kPeerLatency:
      give(PeerLatency{when, IntOf(event, kLatencyMs), IntOf(event, kBars)});
      break;
    case EventType::kMatchAnnounced: {
      MatchAnnounced r;
      r.when = when;
      r.mode = ModeOfWord(WordOf(event, kMode));
      TextOf(event, kOpponentAddress, r.opponent);
      r.opponentPort = static_cast<uint16_t>(IntOf(event, kOpponentPort));
      TextOf(event, kLocalAddress, r.local);
      r.localPort = static_cast<uint16_t>(IntOf(event, kLocalPort));
      TextOf(event, kLocation, r.area);
      r.networkOperator = OperatorOf(event);
      give(r);
      break;
    }
    case EventType::kMatchEnd:
      HandMatchEnd(event, station, ended, sink);
      break;
    case EventType::kCaptureDrops: {
      CaptureDrops r;
      r.when = when;
      r.dropped = static_cast<uint32_t>(WholeOf(event, kDropped, 0, 0, UINT32_MAX));
      r.seconds = static_cast<long>(WholeOf(event, kSeconds, 1, 1, INT32_MAX));
      sink.On(r);
      break;
    }
    // What a report does not draw on: read as events, handed to nobody.
    case EventType::kRelayConfirming:
    case EventType::kRelayResumed:
    case EventType::kMatchCancelled:
    case EventType::kPlayerAnswers:
    case EventType::kServerLatency:
    case EventType::kScanResult:
    case EventType::kProbeProblem:
    case EventType::kSpeedServerFound:
    case EventType::kSpeedReport:
      break;
  }
  return true;
}

enum class LineRead { kTaken, kTooLong, kEnd };

// The next line, without its newline, into *line (whose room is kept from line to line). A line longer
// than any of ours is skipped up to its newline without being held: the room never grows past the bound.
LineRead NextLine(std::istream& in, std::string* line) {
  line->clear();
  char piece[4096];
  for (;;) {
    in.getline(piece, sizeof piece);
    const auto taken = static_cast<size_t>(in.gcount());
    if (in.fail() && !in.eof() && !in.bad()) {
      // The piece is full and the line goes on.
      in.clear();
      if (line->size() + taken > kEventLineMax) {
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        return LineRead::kTooLong;
      }
      line->append(piece, taken);
      continue;
    }
    // The newline was taken but not stored; the last line of a file may have none.
    const size_t stored = in.good() ? taken - 1 : taken;
    if (line->size() + stored > kEventLineMax) return LineRead::kTooLong;
    line->append(piece, stored);
    return in.good() || !line->empty() ? LineRead::kTaken : LineRead::kEnd;
  }
}

}  // namespace

bool ReadEvents(std::istream& in, RecordSink& sink, EventFileReading* reading, std::string* error) {
  auto ended = std::make_unique<MatchEnded>();
  std::string line;
  for (LineRead read; (read = NextLine(in, &line)) != LineRead::kEnd && !in.bad();) {
    if (read == LineRead::kTooLong) {
      ++reading->passedOver;
      continue;
    }
    if (line.empty()) continue;
    // A line with invalid UTF-8 or cut short by a full disk is passed over, not a reason to stop.
    const Json event = Json::parse(line, nullptr, false);
    if (Hand(event, ended.get(), sink))
      ++reading->events;
    else
      ++reading->passedOver;
  }
  if (in.bad()) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

bool ReadEventFile(const std::string& path, RecordSink& sink, EventFileReading* reading, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = std::strerror(errno);
    return false;
  }
  return ReadEvents(in, sink, reading, error);
}

}  // namespace vantor
