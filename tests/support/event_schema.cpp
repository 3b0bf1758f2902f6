// The program's event table in the document's words, checked against lines of the stream and against the document.
#include "support/event_schema.h"

#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <span>
#include <sstream>

#include "presentation/event_table.h"

namespace vantor::test {
namespace {

using Json = nlohmann::json;

constexpr char kEveryLine[] = "Every line";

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
      if (!field.optional) problems->push_back(where + ": no field " + field.name);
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

// A field of the program's table as the document names it: "summary.min_ms", "servers[].name".
EventField Documented(const vantor::EventField& field, std::span<const vantor::EventField> siblings) {
  std::string name = field.name;
  if (field.within != nullptr) {
    std::string parent = field.within;
    for (const vantor::EventField& sibling : siblings)
      if (sibling.within == nullptr && parent == sibling.name && sibling.kind == FieldKind::kArray) parent += "[]";
    name = parent + "." + name;
  }
  return {name, FieldKindWord(field.kind), field.nullable, field.optional};
}

std::vector<EventField> Documented(std::span<const vantor::EventField> fields) {
  std::vector<EventField> documented;
  for (const vantor::EventField& field : fields) documented.push_back(Documented(field, fields));
  return documented;
}

}  // namespace

const std::vector<EventField>& CommonEventFields() {
  static const std::vector<EventField> fields = Documented(vantor::CommonEventFields());
  return fields;
}

const std::map<std::string, std::vector<EventField>>& EventFieldsByType() {
  static const std::map<std::string, std::vector<EventField>> types = [] {
    std::map<std::string, std::vector<EventField>> byType;
    for (const EventTypeEntry& entry : EventTypes()) byType[entry.word] = Documented(entry.fields);
    return byType;
  }();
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
  static const std::regex kRow(R"(^\| `([a-z_.\[\]0-9]+)` \| ([a-z]+)( or null)?( or absent)? \|.*)");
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
      documented[section].push_back({match[1].str(), match[2].str(), match[3].matched, match[4].matched});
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
