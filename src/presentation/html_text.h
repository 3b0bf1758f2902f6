// Text made safe for an HTML page, and the times a report shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantor::html {

// Appends text with &, <, >, " and ' escaped; bytes that are not valid UTF-8 (a location from a lookup
// tool, an opponent's name), controls but the tab, and the marks that turn a text's direction become
// U+FFFD (platform/safe_text.h), so the page stays valid and reads as written whatever the text holds.
void AppendEscaped(std::string* out, std::string_view text);
std::string Escaped(std::string_view text);

// Local time of a moment as "%Y-%m-%d %H:%M:%S" and "%H:%M:%S".
std::string LocalDateTime(int64_t micros);
std::string LocalClock(int64_t micros);

}  // namespace vantor::html
