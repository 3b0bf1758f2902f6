// glibc's cookie streams (the Windows C run time has no such thing), and streams on a copy of a descriptor.
#include "platform/function_stream.h"

#include <fcntl.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vantor::platform {
namespace {

#ifdef _WIN32
int CopyOf(int fd) { return _dup(fd); }
FILE* StreamOn(int fd) { return _fdopen(fd, "wb"); }
int CloseDescriptor(int fd) { return _close(fd); }
int NullDevice() { return _open("NUL", _O_WRONLY | _O_BINARY); }
int Replace(int from, int to) { return _dup2(from, to); }
int Number(FILE* stream) { return _fileno(stream); }
#else
int CopyOf(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }
FILE* StreamOn(int fd) { return fdopen(fd, "wb"); }
int CloseDescriptor(int fd) { return close(fd); }
int NullDevice() { return open("/dev/null", O_WRONLY | O_CLOEXEC); }
int Replace(int from, int to) { return dup2(from, to); }
int Number(FILE* stream) { return fileno(stream); }
#endif

}  // namespace

FILE* StreamWritingTo(void* context, TakeWrittenBytes take) {
#ifdef _WIN32
  (void)context;
  (void)take;
  errno = ENOSYS;
  return nullptr;
#else
  FILE* stream = fopencookie(context, "wb", cookie_io_functions_t{nullptr, take, nullptr, nullptr});
  if (stream != nullptr && setvbuf(stream, nullptr, _IONBF, 0) != 0) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
#endif
}

FILE* StreamOnFile(int fd, size_t bufferBytes) {
  const int copy = CopyOf(fd);
  if (copy < 0) return nullptr;
  FILE* stream = StreamOn(copy);
  if (stream == nullptr) {
    const int error = errno;
    CloseDescriptor(copy);
    errno = error;
    return nullptr;
  }
  if (setvbuf(stream, nullptr, _IOFBF, bufferBytes) != 0) {
    std::fclose(stream);
    errno = ENOMEM;
    return nullptr;
  }
  return stream;
}

bool StreamToNowhere(FILE* stream) {
  const int nowhere = NullDevice();
  if (nowhere < 0) return false;
  const bool replaced = Replace(nowhere, Number(stream)) >= 0;
  CloseDescriptor(nowhere);
  return replaced;
}

}  // namespace vantor::platform
