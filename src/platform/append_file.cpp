// Opens regular files to write without following links or waiting on FIFOs, and writes whole.
#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantor::platform {
namespace {

// Why the open file is not one to write to, or nullptr when it is a regular file.
const char* NotARegularFile(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::strerror(errno);
  return S_ISREG(info.st_mode) ? nullptr : "not a regular file";
}

// Opens path with flags (O_APPEND or not), creating it when absent, refusing anything but a regular file;
// see OpenForAppending.
int OpenRegularFile(const char* path, int flags, bool* created, const char** why) {
  // O_NONBLOCK: a FIFO without a reader fails at once instead of holding the open forever.
  const int openFlags = flags | O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = open(path, openFlags | O_CREAT | O_EXCL, 0666);
  *created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = open(path, openFlags);
  if (fd < 0) {
    const int error = errno;
    struct stat info {};
    // The open's own error names a link "too many levels" and a FIFO without a reader "no such device".
    const bool irregular = (error == ELOOP || error == ENXIO) && lstat(path, &info) == 0 && !S_ISREG(info.st_mode);
    *why = irregular ? "not a regular file" : std::strerror(error);
    return -1;
  }
  *why = NotARegularFile(fd);
  if (*why == nullptr) {
    const int current = fcntl(fd, F_GETFL);
    if (current == -1 || fcntl(fd, F_SETFL, current & ~O_NONBLOCK) == -1) *why = std::strerror(errno);
  }
  if (*why != nullptr) {
    if (*created) unlink(path);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int OpenForAppending(const char* path, bool* created, const char** why) {
  return OpenRegularFile(path, O_APPEND, created, why);
}

int OpenForReplacing(const char* path, const char** why) {
  bool created = false;
  const int fd = OpenRegularFile(path, 0, &created, why);
  // Emptied only once it is known to be a regular file of the caller's own choosing.
  if (fd >= 0 && !created && ftruncate(fd, 0) != 0) {
    *why = std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace vantor::platform
