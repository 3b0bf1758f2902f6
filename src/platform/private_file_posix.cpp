// Private files on Linux: the owner's and mode 0600 (POSIX only; Windows takes private_file_windows.cpp).
#if !defined(_WIN32)
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/private_file.h"

namespace vantor::platform {

PrivateFileRead ReadPrivateFile(const std::string& path, std::string* text, size_t maxBytes, std::string* why) {
  // Never through a link, never waiting on a FIFO: the file judged is the one read.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return PrivateFileRead::kAbsent;
    *why = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
    return PrivateFileRead::kRefused;
  }
  struct stat info {};
  const char* problem = nullptr;
  if (fstat(fd, &info) != 0)
    problem = std::strerror(errno);
  else if (!S_ISREG(info.st_mode))
    problem = "not a regular file";
  else if (info.st_uid != geteuid())
    problem = "another user's file";
  else if ((info.st_mode & 077) != 0)
    problem = "other users may read or change it (it needs mode 0600)";
  if (problem != nullptr) {
    close(fd);
    *why = problem;
    return PrivateFileRead::kRefused;
  }
  text->assign(maxBytes, '\0');
  size_t have = 0;
  while (have < maxBytes) {
    const ssize_t got = read(fd, text->data() + have, maxBytes - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *why = std::strerror(errno);
      close(fd);
      return PrivateFileRead::kRefused;
    }
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  close(fd);
  text->resize(have);
  return PrivateFileRead::kRead;
}

bool CreatePrivateFile(const std::string& path, const std::string& text, std::string* why) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  bool whole = fchmod(fd, 0600) == 0;  // whatever the umask left
  while (whole && done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  whole = whole && done == text.size();
  if (!whole) *why = std::strerror(errno != 0 ? errno : EIO);
  if (close(fd) != 0 && whole) {
    *why = std::strerror(errno);
    whole = false;
  }
  if (!whole) unlink(path.c_str());
  return whole;
}

}  // namespace vantor::platform
#endif  // !_WIN32
