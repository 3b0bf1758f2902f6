// Text made safe for an HTML page, and the times a report shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantor::html {

// Appends text with &, <, >, " and ' escaped; bytes that are not valid UTF-8 (a location from a lookup
// tool, an opponent's name) become U+FFFD, so the page stays valid whatever the text holds.
void AppendEscaped(std::string* out, std::string_view text);
std::string Escaped(std::string_view text);

// Local time of a moment as "%Y-%m-%d %H:%M:%S" and "%H:%M:%S".
std::string LocalDateTime(int64_t micros);
std::string LocalClock(int64_t micros);

}  // namespace vantor::html
