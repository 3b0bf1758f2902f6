// Windows command lines and UTF-16 texts, for starting programs without a shell (Windows only).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantor::platform {

// UTF-8 to UTF-16; false for a text that is no UTF-8 (a program is then never started on it).
bool ToUtf16(std::string_view text, std::wstring* wide);

// The command line whose arguments, as the C runtime reads them back, are exactly arguments: blanks,
// quotes and backslashes stay inside each one, so no argument can become more of them. The first is
// the program's path, which the runtime reads by other rules (no escapes); a Windows path holds no quote.
std::wstring CommandLineOf(const std::vector<std::wstring>& arguments);

}  // namespace vantor::platform
