// The few POSIX names the tests share with Linux, in the Windows C run time's terms; forced into every
// test's translation unit on Windows, so that the tests themselves stay as they are.
#pragma once

#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>

// The microseconds of a timeval, a long on Windows too.
using suseconds_t = long;

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}

inline int unsetenv(const char* name) { return _putenv_s(name, ""); }

// Folders have no mode bits to set on Windows.
inline int mkdir(const char* path, int) { return _mkdir(path); }

inline int pipe(int fds[2]) { return _pipe(fds, 65536, _O_BINARY); }

inline char* mkdtemp(char* pattern) {
  if (_mktemp_s(pattern, strlen(pattern) + 1) != 0 || _mkdir(pattern) != 0) return nullptr;
  return pattern;
}

// FIFOs, symbolic links and close-on-exec are Linux's here: such a file cannot be made (the tests that
// make one carry the label linux, and ctest under wine leaves them out), and no descriptor is inherited
// by a program started without being handed it.
inline int mkfifo(const char*, int) {
  errno = ENOSYS;
  return -1;
}

inline int symlink(const char*, const char*) {
  errno = ENOSYS;
  return -1;
}

#define O_CLOEXEC _O_NOINHERIT
#define O_NONBLOCK 0
