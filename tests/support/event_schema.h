// The event stream's fields as docs/events.md lists them, and a check of event lines against that list.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vantor::test {

// A field's JSON type as the document names it ("integer", "number", "string", "boolean", "object",
// "array"), and whether it may be null ("... or null").
struct EventField {
  std::string name;  // nested fields as "summary.min_ms" and "servers[].name"
  std::string type;
  bool nullable = false;
  bool optional = false;  // may be absent ("... or absent")
};

// Every event type and its fields beyond the ones every line has (type, schema, time), in order, as the
// program's one table (presentation/event_table.h) holds them.
const std::map<std::string, std::vector<EventField>>& EventFieldsByType();

// The fields every line has.
const std::vector<EventField>& CommonEventFields();

// What is wrong with one line of the event stream: not one JSON object, an unknown type, a field missing,
// of the wrong type, null where it may not be, or one the document does not list. Empty when it follows
// the document.
std::vector<std::string> EventLineProblems(const std::string& line);

// The same for every line of a whole event file (each problem names its line number).
std::vector<std::string> EventFileProblems(const std::string& text);

// The field tables of an event document (docs/events.md): a section "### `type`" per event type, each
// field a table row "| `name` | type | meaning |"; the fields every line has under "### Every line".
std::map<std::string, std::vector<EventField>> DocumentedEventFields(const std::string& markdown);

// The example lines of an event document: every line of its ```json blocks.
std::vector<std::string> DocumentedExampleLines(const std::string& markdown);

}  // namespace vantor::test
