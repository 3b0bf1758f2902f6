// The new thread inherits the mask it is created with: every signal is held around its creation.
#include "platform/signal_free_thread.h"

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include <utility>

namespace vantor::platform {

std::thread StartHoldingSignals(std::function<void()> work) {
#ifdef _WIN32
  return std::thread(std::move(work));
#else
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread started(std::move(work));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
#endif
}

}  // namespace vantor::platform
