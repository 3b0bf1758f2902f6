// Descriptors through open and fcntl, or the C run time's _wopen and _dup on Windows.
#include "platform/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#ifdef _WIN32
#include <io.h>

#include "platform/wide_text.h"
#endif

namespace vantor::platform {

#ifdef _WIN32

int OpenForReading(const std::string& path) {
  return _wopen(WideText(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int CopyOfDescriptor(int fd) { return _dup(fd); }

int CopyOfStandardInput() {
  _setmode(STDIN_FILENO, _O_BINARY);
  return _dup(STDIN_FILENO);
}

#else

int OpenForReading(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int CopyOfDescriptor(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }

int CopyOfStandardInput() { return CopyOfDescriptor(STDIN_FILENO); }

#endif

}  // namespace vantor::platform
