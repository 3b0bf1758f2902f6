// The folder of the running program, from GetModuleFileNameW, in UTF-8 (Windows only; other systems
// take executable_folder_posix.cpp).
#if defined(_WIN32)
#include "platform/executable_folder.h"

#include "platform/windows_api.h"

#include <cstring>
#include <string>

namespace vantor::platform {
namespace {

// The longest path Windows takes, in UTF-16 units, ending included.
constexpr DWORD kLongestPath = 32768;

// The program's full path; empty when it cannot be read whole.
std::wstring ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A path that fills the buffer may have been cut.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= kLongestPath) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace

char* ExecutableFolder(char* out, size_t outSize) {
  if (outSize == 0) return out;
  out[0] = '\0';
  const std::wstring path = ProgramPath();
  const size_t lastSeparator = path.find_last_of(L"\\/");
  if (lastSeparator == std::wstring::npos) return out;
  const int units = static_cast<int>(lastSeparator + 1);
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path.data(), units, nullptr, 0, nullptr, nullptr);
  // A cut folder name would name some other folder: better none at all.
  if (length <= 0 || static_cast<size_t>(length) >= outSize) return out;
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path.data(), units, out, length, nullptr, nullptr);
  out[length] = '\0';
  return out;
}

}  // namespace vantor::platform
#endif  // _WIN32
