// Windows command lines and UTF-16 texts (Windows only; nothing on other systems needs them).
#if defined(_WIN32)
#include "platform/command_line_windows.h"

#include "platform/windows_api.h"

namespace vantor::platform {
namespace {

// Backslashes count only before a quote: there they are doubled, and the quote is escaped.
void AppendArgument(const std::wstring& argument, std::wstring* line) {
  line->push_back(L'"');
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line->append(backslashes * 2 + 1, L'\\');
    } else {
      line->append(backslashes, L'\\');
    }
    backslashes = 0;
    line->push_back(c);
  }
  // The closing quote must not be escaped by backslashes that end the argument.
  line->append(backslashes * 2, L'\\');
  line->push_back(L'"');
}

}  // namespace

bool ToUtf16(std::string_view text, std::wstring* wide) {
  wide->clear();
  if (text.empty()) return true;
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0);
  if (units <= 0) return false;
  wide->resize(static_cast<size_t>(units));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                             wide->data(), units) == units;
}

std::wstring CommandLineOf(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i == 0) {
      line.push_back(L'"');
      line.append(arguments[0]);
      line.push_back(L'"');
      continue;
    }
    line.push_back(L' ');
    AppendArgument(arguments[i], &line);
  }
  return line;
}

}  // namespace vantor::platform
#endif  // _WIN32
