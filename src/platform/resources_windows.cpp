// Windows: sockets are handles, not descriptors, and have no per-process limit to raise.
#include "platform/resources.h"

namespace vantor::platform {

long RaiseDescriptorLimit() { return -1; }

}  // namespace vantor::platform
