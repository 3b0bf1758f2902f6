// The event types' field table, checked against lines of the stream and against the document.
#include "support/event_schema.h"

#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

namespace vantor::test {
namespace {

using Json = nlohmann::json;

constexpr char kEveryLine[] = "Every line";

EventField F(const char* name, const char* type, bool nullable = false) { return {name, type, nullable}; }
EventField Nullable(const char* name, const char* type) { return {name, type, true}; }

bool HasType(const Json& value, const std::string& type) {
  if (type == "integer") return value.is_number_integer();
  if (type == "number") return value.is_number();
  if (type == "string") return value.is_string();
  if (type == "boolean") return value.is_boolean();
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  return false;
}

// Checks the members of one object against the fields whose names start with prefix ("" for the line
// itself, "summary." for its summary, "servers[]." for each speed report row).
void CheckObject(const Json& object, const std::vector<EventField>& fields, const std::string& prefix,
                 const std::string& where, std::vector<std::string>* problems) {
  std::set<std::string> listed;
  for (const EventField& field : fields) {
    if (field.name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string name = field.name.substr(prefix.size());
    if (name.find('.') != std::string::npos) continue;  // a member of a nested object, checked below
    listed.insert(name);
    const auto member = object.find(name);
    if (member == object.end()) {
      problems->push_back(where + ": no field " + field.name);
      continue;
    }
    if (member->is_null()) {
      if (!field.nullable) problems->push_back(where + ": " + field.name + " is null");
      continue;
    }
    if (!HasType(*member, field.type)) {
      problems->push_back(where + ": " + field.name + " is not " + field.type + ": " + member->dump());
      continue;
    }
    if (member->is_object()) CheckObject(*member, fields, field.name + ".", where, problems);
    if (!member->is_array()) continue;
    for (const Json& row : *member) {
      if (row.is_object())
        CheckObject(row, fields, field.name + "[].", where, problems);
      else
        problems->push_back(where + ": " + field.name + " holds a non-object " + row.dump());
    }
  }
  for (const auto& [name, value] : object.items())
    if (listed.count(name) == 0) problems->push_back(where + ": field " + prefix + name + " is not documented");
}

}  // namespace

const std::vector<EventField>& CommonEventFields() {
  static const std::vector<EventField> fields = {F("type", "string"), F("schema", "integer"),
                                                 Nullable("time", "string")};
  return fields;
}

const std::map<std::string, std::vector<EventField>>& EventFieldsByType() {
  static const std::map<std::string, std::vector<EventField>> types = {
      {"match_announced",
       {F("mode", "string"), F("opponent_address", "string"), F("opponent_port", "integer"),
        F("local_address", "string"), F("local_port", "integer"), F("location", "string")}},
      {"peer_latency", {F("latency_ms", "integer"), F("bars", "integer")}},
      {"latency_sample", {F("latency_ms", "integer")}},
      {"latency_fluctuation",
       {F("opponent_address", "string"), F("latency_ms", "integer"), Nullable("loss_percent", "number")}},
      {"loss_report",
       {F("mode", "string"), F("opponent_address", "string"), Nullable("latency_ms", "integer"),
        F("loss_percent", "number"), F("lost", "integer"), F("expected", "integer"), F("shown", "string")}},
      {"relay_confirming", {}},
      {"relay_resumed", {}},
      {"match_cancelled", {}},
      {"match_end",
       {F("mode", "string"), F("opponent_address", "string"), F("opponent_port", "integer"),
        F("location", "string"), F("opponent_name", "string"), F("opponent_rating", "integer"),
        F("goals", "integer"), F("conceded", "integer"), F("bars", "integer"), Nullable("latency_ms", "integer"),
        F("matches_on_server", "integer"), F("logged", "boolean"), Nullable("unlogged_reason", "string"),
        F("monitor_stopped", "boolean"),
        F("summary", "object"), F("summary.duration_s", "number"), F("summary.samples", "integer"),
        Nullable("summary.min_ms", "integer"), Nullable("summary.mean_ms", "number"),
        Nullable("summary.median_ms", "number"), Nullable("summary.p95_ms", "integer"),
        Nullable("summary.max_ms", "integer"), Nullable("summary.jitter_ms", "number"),
        F("summary.lost", "integer"), F("summary.expected", "integer"), Nullable("summary.loss_percent", "number"),
        F("summary.failed_probes", "integer"), F("latency_histogram", "array"),
        F("latency_histogram[].from_ms", "integer"), F("latency_histogram[].count", "integer")}},
      {"server_latency", {F("latency_ms", "integer"), F("bars", "integer")}},
      {"probe", {F("latency_ms", "integer")}},
      {"probe_failed", {}},
      {"scan_result", {F("server_address", "string"), F("open_count", "integer")}},
      {"probe_problem",
       {F("kind", "string"), Nullable("port", "integer"), Nullable("error", "integer"),
        Nullable("subject", "string")}},
      {"speed_server_found", {F("number", "integer"), F("server_address", "string")}},
      {"speed_report",
       {F("servers", "array"), F("servers[].server_address", "string"), F("servers[].name", "string"),
        F("servers[].responses", "integer"), F("servers[].requests", "integer"),
        Nullable("servers[].fastest_ms", "integer"), Nullable("servers[].average_ms", "integer")}},
      {"capture_drops", {F("dropped", "integer"), F("seconds", "integer")}},
  };
  return types;
}

std::vector<std::string> EventLineProblems(const std::string& line) {
  std::vector<std::string> problems;
  const Json event = Json::parse(line, nullptr, false);
  if (!event.is_object()) return {"not one JSON object: " + line};
  const auto type = event.find("type");
  if (type == event.end() || !type->is_string()) return {"no type: " + line};
  const auto known = EventFieldsByType().find(type->get<std::string>());
  if (known == EventFieldsByType().end()) return {"unknown type " + type->dump()};
  std::vector<EventField> fields = CommonEventFields();
  fields.insert(fields.end(), known->second.begin(), known->second.end());
  const std::string where = known->first;
  CheckObject(event, fields, "", where, &problems);
  if (event.value("schema", Json()) != 1) problems.push_back(where + ": schema is not 1");
  static const std::regex kRfc3339Micros(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z)");
  const Json time = event.value("time", Json());
  if (time.is_string() && !std::regex_match(time.get<std::string>(), kRfc3339Micros))
    problems.push_back(where + ": time is not RFC 3339 UTC with microseconds: " + time.dump());
  return problems;
}

std::vector<std::string> EventFileProblems(const std::string& text) {
  std::vector<std::string> problems;
  if (!text.empty() && text.back() != '\n') problems.push_back("the last line has no newline");
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number)
    for (const std::string& problem : EventLineProblems(line))
      problems.push_back("line " + std::to_string(number) + ": " + problem);
  return problems;
}

std::map<std::string, std::vector<EventField>> DocumentedEventFields(const std::string& markdown) {
  static const std::regex kSection(R"(^### (?:`([a-z_]+)`|(Every line))\s*$)");
  static const std::regex kRow(R"(^\| `([a-z_.\[\]0-9]+)` \| ([a-z]+)( or null)? \|.*)");
  std::map<std::string, std::vector<EventField>> documented;
  std::istringstream lines(markdown);
  std::string line;
  std::string section;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (line.starts_with("#")) {
      section.clear();
      if (std::regex_match(line, match, kSection)) {
        section = match[1].matched ? match[1].str() : std::string(kEveryLine);
        documented[section];  // a type without fields of its own is still listed
      }
    } else if (!section.empty() && std::regex_match(line, match, kRow)) {
      documented[section].push_back({match[1].str(), match[2].str(), match[3].matched});
    }
  }
  return documented;
}

std::vector<std::string> DocumentedExampleLines(const std::string& markdown) {
  std::vector<std::string> examples;
  std::istringstream lines(markdown);
  std::string line;
  bool inJson = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("```")) {
      inJson = !inJson && line == "```json";
      continue;
    }
    if (inJson && !line.empty()) examples.push_back(line);
  }
  return examples;
}

}  // namespace vantor::test
