// Random bytes from the system's preferred generator (BCryptGenRandom) on Windows (other systems take
// random_bytes_posix.cpp).
#if defined(_WIN32)
#include "platform/random_bytes.h"

#include "platform/windows_api.h"
// After windows.h, whose types it uses.
#include <bcrypt.h>

namespace vantor::platform {

bool RandomBytes(void* into, size_t size) {
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(into), static_cast<ULONG>(size),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

}  // namespace vantor::platform
#endif  // _WIN32
