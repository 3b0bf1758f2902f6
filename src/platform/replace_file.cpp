// Temporary file, whole write, rename.
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/append_file.h"

namespace vantor::platform {

bool ReplaceFile(const std::string& path, std::string_view text, std::string* error) {
  struct stat existing {};
  if (lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    *error = "not a regular file";
    return false;
  }
  std::vector<char> temporary(path.begin(), path.end());
  for (const char c : std::string_view(".XXXXXX")) temporary.push_back(c);
  temporary.push_back('\0');
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  // mkostemp makes the file for its owner alone; a report is for reading like the match log.
  const bool written = fchmod(fd, 0644) == 0 && WriteAll(fd, text.data(), text.size());
  const int writeError = errno;
  const bool closed = close(fd) == 0;
  if (!written || !closed || rename(temporary.data(), path.c_str()) != 0) {
    *error = std::strerror(!written ? writeError : errno);
    unlink(temporary.data());
    return false;
  }
  return true;
}

}  // namespace vantor::platform
