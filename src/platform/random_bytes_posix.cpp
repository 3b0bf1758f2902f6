// Random bytes from the kernel (getrandom) on Linux (POSIX only; Windows takes random_bytes_windows.cpp).
#if !defined(_WIN32)
#include <errno.h>
#include <sys/random.h>

#include "platform/random_bytes.h"

namespace vantor::platform {

bool RandomBytes(void* into, size_t size) {
  auto* bytes = static_cast<unsigned char*>(into);
  while (size > 0) {
    const ssize_t got = getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace vantor::platform
#endif  // !_WIN32
