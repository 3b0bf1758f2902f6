// Opens regular files to write without following reparse points (links, junctions) and without
// writing into a device or a pipe, as the POSIX side refuses links and FIFOs.
#include "platform/append_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "platform/wide_text.h"

namespace vantor::platform {
namespace {

// The reason in the C library's words for the last Windows error of a failed open.
const char* WhyNotOpened(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED: return std::strerror(EACCES);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return kHeldByAnotherProgram;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return std::strerror(ENOSPC);
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY: return std::strerror(EINVAL);
    default: return std::strerror(EIO);
  }
}

// Opens path to write (appending: every write lands at the end, as with O_APPEND), creating it when
// absent. The name itself is opened, never what a reparse point at it leads to, and anything but a plain
// file on a disk is refused: the file judged is the one opened, so nothing can be swapped in between.
// Appending takes write access too: taking back a cut line (SetEndOfFile) needs it, and the C run time's
// append mode still puts every write at the end.
int OpenRegularFile(const char* path, bool appending, bool* created, const char** why) {
  *created = false;
  const std::wstring name = WideText(path);
  const DWORD access = GENERIC_WRITE;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE file = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, flags, nullptr);
  *created = file != INVALID_HANDLE_VALUE;
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
    file = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    const bool irregular = attributes != INVALID_FILE_ATTRIBUTES &&
                           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
    *why = irregular ? "not a regular file" : WhyNotOpened(error);
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  *why = nullptr;
  // A device (NUL, CON, a pipe) "opens as new" too: only a file on a disk was made by this call.
  const bool onDisk = GetFileType(file) == FILE_TYPE_DISK;
  if (!onDisk || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
    *why = "not a regular file";
  if (*why != nullptr) {
    CloseHandle(file);
    if (*created && onDisk) DeleteFileW(name.c_str());
    *created = false;
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | (appending ? _O_APPEND : 0));
  if (fd < 0) {
    *why = std::strerror(errno);
    CloseHandle(file);
    return -1;
  }
  return fd;
}

}  // namespace

// Windows has no folders shared under a sticky bit; its folders' access lists keep others' files out.
bool LeftByAnotherUser(const struct stat&, const struct stat&) { return false; }

int OpenForAppending(const char* path, bool* created, const char** why) {
  return OpenRegularFile(path, true, created, why);
}

int OpenForReplacing(const char* path, const char** why) {
  bool created = false;
  const int fd = OpenRegularFile(path, false, &created, why);
  // Emptied only once it is known to be a regular file of the caller's own choosing.
  if (fd >= 0 && !created && !CutFile(fd, 0)) {
    *why = std::strerror(errno);
    _close(fd);
    return -1;
  }
  return fd;
}

int OpenForWriting(const char* path, bool* created, const char** why) {
  return OpenRegularFile(path, false, created, why);
}

// The end of the file itself, as SetEndOfFile sets it, without moving the descriptor's position.
bool CutFile(int fd, int64_t size) {
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (file != INVALID_HANDLE_VALUE && SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end)) return true;
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}

}  // namespace vantor::platform
