// Opens regular files to write without following links, waiting on FIFOs or writing into another user's
// file in a shared folder.
#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantor::platform {
namespace {

// Why the open file is not one to write to, or nullptr when it is: a regular file, and not another
// user's in a shared folder unless this call created it.
const char* NotOneToWrite(int fd, int folder, bool created) {
  struct stat info {};
  struct stat folderInfo {};
  if (fstat(fd, &info) != 0) return std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  if (created) return nullptr;
  if (fstat(folder, &folderInfo) != 0) return std::strerror(errno);
  // The message of the kernel's own refusal of such a file.
  return LeftByAnotherUser(info, folderInfo) ? std::strerror(EACCES) : nullptr;
}

// Opens name in the open folder with flags (O_APPEND or not), creating it when absent, refusing anything
// but a regular file; see OpenForAppending. The file and the folder judged are the ones opened, so
// nothing can be swapped in between.
int OpenRegularFileIn(int folder, const char* name, int flags, bool* created, const char** why) {
  // O_NONBLOCK: a FIFO without a reader fails at once instead of holding the open forever.
  const int openFlags = flags | O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = openat(folder, name, openFlags | O_CREAT | O_EXCL, 0666);
  *created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = openat(folder, name, openFlags);
  if (fd < 0) {
    const int error = errno;
    struct stat info {};
    // The open's own error names a link "too many levels" and a FIFO without a reader "no such device".
    const bool irregular = (error == ELOOP || error == ENXIO) &&
                           fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode);
    // A lease another program holds (a file server's, say) refuses a writer that will not wait.
    const bool held = error == EWOULDBLOCK || error == EAGAIN || error == EBUSY || error == ETXTBSY;
    *why = irregular ? "not a regular file" : held ? kHeldByAnotherProgram : std::strerror(error);
    return -1;
  }
  *why = NotOneToWrite(fd, folder, *created);
  if (*why == nullptr) {
    const int current = fcntl(fd, F_GETFL);
    if (current == -1 || fcntl(fd, F_SETFL, current & ~O_NONBLOCK) == -1) *why = std::strerror(errno);
  }
  if (*why != nullptr) {
    if (*created) unlinkat(folder, name, 0);
    close(fd);
    return -1;
  }
  return fd;
}

int OpenRegularFile(const char* path, int flags, bool* created, const char** why) {
  *created = false;
  const std::string_view whole(path);
  const size_t slash = whole.rfind('/');
  const std::string name(slash == std::string_view::npos ? whole : whole.substr(slash + 1));
  const int folder = open(FolderOf(whole).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  // "folder/" names the folder itself, refused as it always was.
  const int fd = OpenRegularFileIn(folder, name.empty() ? "." : name.c_str(), flags, created, why);
  close(folder);
  return fd;
}

}  // namespace

bool LeftByAnotherUser(const struct stat& file, const struct stat& folder) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return shared && file.st_uid != geteuid() && file.st_uid != folder.st_uid;
}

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

int OpenForWriting(const char* path, bool* created, const char** why) {
  return OpenRegularFile(path, 0, created, why);
}

bool CutFile(int fd, int64_t size) { return ftruncate(fd, static_cast<off_t>(size)) == 0; }

}  // namespace vantor::platform
