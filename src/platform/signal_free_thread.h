// Threads that leave every signal to the main thread.
#pragma once

#include <functional>
#include <thread>

namespace vantor::platform {

// Starts work on a thread that holds every signal back, so that each is handled on the main thread;
// the caller's own mask stays as it was. Windows has no signals to hold: an ordinary thread.
std::thread StartHoldingSignals(std::function<void()> work);

}  // namespace vantor::platform
