// Temporary file, whole write, rename.
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/append_file.h"

namespace vantor::platform {
namespace {

// Makes a new file beside path, named path.XXXXXX with six random letters, the way every other file the
// monitor writes is made: mode 0666 less the umask (and a folder's default ACL). mkstemp would make it
// 0600, and a chmod after it would have to know the umask, which cannot be read without changing it for
// every thread of the process. -1 with errno on a failure.
int CreateBeside(const std::string& path, std::string* temporary) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    *temporary = path + '.';
    for (const unsigned char r : random) temporary->push_back(kLetters[r % (sizeof kLetters - 1)]);
    const int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view text, std::string* error) {
  struct stat existing {};
  if (lstat(path.c_str(), &existing) == 0) {
    struct stat folder {};
    if (!S_ISREG(existing.st_mode)) {
      *error = "not a regular file";
      return false;
    }
    if (stat(FolderOf(path).c_str(), &folder) == 0 && LeftByAnotherUser(existing, folder)) {
      *error = std::strerror(EACCES);
      return false;
    }
  }
  std::string temporary;
  const int fd = CreateBeside(path, &temporary);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  const bool written = WriteAll(fd, text.data(), text.size());
  const int writeError = errno;
  const bool closed = close(fd) == 0;
  if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
    *error = std::strerror(!written ? writeError : errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace vantor::platform
