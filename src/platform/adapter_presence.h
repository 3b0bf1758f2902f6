// Whether a network adapter is still there, for a capture that may not notice its adapter going away.
#pragma once

namespace vantor::platform {

// True when the system no longer has an adapter of this name. On Linux a capture whose adapter is
// deleted can miss the news: the capture library takes the first sign of it for the adapter merely going
// down, and then waits for frames that never come.
bool AdapterGone(const char* name);

}  // namespace vantor::platform
