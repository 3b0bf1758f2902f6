// Whether a network adapter is still there: its index by name.
#include "platform/adapter_presence.h"

#if defined(_WIN32)

namespace vantor::platform {

// The capture driver itself reports a removed adapter: the capture fails.
bool AdapterGone(const char*) { return false; }

}  // namespace vantor::platform

#else

#include <net/if.h>

namespace vantor::platform {

bool AdapterGone(const char* name) { return if_nametoindex(name) == 0; }

}  // namespace vantor::platform

#endif
