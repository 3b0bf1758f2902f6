// Whole writes to a descriptor, and the folder a path names its file in.
#include "platform/append_file.h"

#include <unistd.h>

#include <cerrno>

namespace vantor::platform {

const char kHeldByAnotherProgram[] = "another program holds it open";

std::string FolderOf(std::string_view path) {
#ifdef _WIN32
  // Windows takes either slash; a drive's root ("C:\") stays whole.
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) return ".";
  if (slash == 2 && path[1] == ':') return std::string(path.substr(0, 3));
#else
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
#endif
  return slash == 0 ? std::string(path.substr(0, 1)) : std::string(path.substr(0, slash));
}

bool WriteAll(int fd, const char* data, size_t size, size_t* written) {
  *written = 0;
  while (*written < size) {
    const ssize_t n = write(fd, data + *written, size - *written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    *written += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const char* data, size_t size) {
  size_t written = 0;
  return WriteAll(fd, data, size, &written);
}

}  // namespace vantor::platform
