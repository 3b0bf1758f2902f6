// Process limits the monitor needs raised.
#pragma once

namespace vantor::platform {

// Raises the soft limit of open descriptors to the hard limit, so that port scans (600 sockets
// each, two may run at once) fit. Returns the soft limit now in force.
long RaiseDescriptorLimit();

}  // namespace vantor::platform
