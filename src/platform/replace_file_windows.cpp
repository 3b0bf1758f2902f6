// Temporary file, whole write, MoveFileExW over the old page; retried while a reader holds it open.
#include "platform/replace_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/append_file.h"
#include "platform/clock.h"
#include "platform/wide_text.h"

namespace vantor::platform {
namespace {

// A browser showing the page may hold it open for a moment without sharing its deletion.
constexpr int kReplaceAttempts = 20;
constexpr int kReplaceRetryMs = 50;

// Makes a new file beside path, named path.XXXXXX with six random letters. -1 with *why on a failure.
int CreateBeside(const std::string& path, std::string* temporary, const char** why) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temporary = path + '.';
    for (int i = 0; i < 6; ++i) temporary->push_back(kLetters[random() % (sizeof kLetters - 1)]);
    HANDLE file = CreateFileW(WideText(*temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      *why = std::strerror(GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT);
      return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
    if (fd < 0) CloseHandle(file);
    if (fd < 0) *why = std::strerror(errno);
    return fd;
  }
  *why = std::strerror(EEXIST);
  return -1;
}

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view text, std::string* error) {
  const std::wstring target = WideText(path);
  const DWORD existing = GetFileAttributesW(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES &&
      (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
    *error = "not a regular file";
    return false;
  }
  std::string temporary;
  const char* why = nullptr;
  const int fd = CreateBeside(path, &temporary, &why);
  if (fd < 0) {
    *error = why;
    return false;
  }
  const bool written = WriteAll(fd, text.data(), text.size());
  const int writeError = errno;
  const bool closed = _close(fd) == 0;
  const std::wstring fresh = WideText(temporary);
  if (!written || !closed) {
    *error = std::strerror(!written ? writeError : errno);
    DeleteFileW(fresh.c_str());
    return false;
  }
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD failure = GetLastError();
    const bool held = failure == ERROR_ACCESS_DENIED || failure == ERROR_SHARING_VIOLATION;
    if (!held || attempt == kReplaceAttempts) {
      *error = held ? std::strerror(EACCES) : std::strerror(EIO);
      DeleteFileW(fresh.c_str());
      return false;
    }
    SleepMs(kReplaceRetryMs);
  }
}

}  // namespace vantor::platform
