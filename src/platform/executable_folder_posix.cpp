// The folder of the running program, read from /proc/self/exe (Linux only; the Windows build takes
// executable_folder_windows.cpp).
#if !defined(_WIN32)
#include "platform/executable_folder.h"

#include <limits.h>
#include <unistd.h>

#include <cstring>

namespace vantor::platform {

char* ExecutableFolder(char* out, size_t outSize) {
  if (outSize == 0) return out;
  out[0] = '\0';
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return out;
  exe[n] = '\0';
  char* lastSlash = std::strrchr(exe, '/');
  if (lastSlash == nullptr) return out;
  const size_t length = static_cast<size_t>(lastSlash - exe) + 1;
  if (length >= outSize) return out;
  std::memcpy(out, exe, length);
  out[length] = '\0';
  return out;
}

}  // namespace vantor::platform
#endif  // !_WIN32
