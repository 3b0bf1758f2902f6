// Random bytes from the system's own source, for secrets such as the live page's token.
#pragma once

#include <cstddef>

namespace vantor::platform {

// Fills size bytes from the system's cryptographic random source; false when it cannot be read.
bool RandomBytes(void* into, size_t size);

}  // namespace vantor::platform
