// The wake signal as an event descriptor: one write raises it, one read clears it.
#include "platform/wake_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vantor::platform {
namespace {

int Descriptor(intptr_t signal) { return static_cast<int>(signal); }

}  // namespace

WakeSignal::WakeSignal() : signal_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (signal_ < 0) {
    std::perror("wake signal");
    std::abort();
  }
}

WakeSignal::~WakeSignal() { close(Descriptor(signal_)); }

void WakeSignal::Raise() const {
  const uint64_t one = 1;
  // A full counter (never reached) or an interrupted write leaves the signal raised all the same.
  while (write(Descriptor(signal_), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void WakeSignal::Clear() const {
  uint64_t count = 0;
  while (read(Descriptor(signal_), &count, sizeof count) < 0 && errno == EINTR) {
  }
}

bool WakeSignal::WaitMs(int timeoutMs) const {
  pollfd watch{Descriptor(signal_), POLLIN, 0};
  return poll(&watch, 1, timeoutMs) > 0;
}

WaitOutcome WakeSignal::WaitBeside(Waitable capture, int timeoutMs) const {
  pollfd watch[2] = {{static_cast<int>(capture), POLLIN, 0}, {Descriptor(signal_), POLLIN, 0}};
  WaitOutcome outcome;
  const int ready = poll(watch, 2, timeoutMs);
  if (ready < 0) {
    outcome.failed = errno != EINTR;
    return outcome;
  }
  outcome.capture = watch[0].revents != 0;
  outcome.raised = watch[1].revents != 0;
  return outcome;
}

}  // namespace vantor::platform
