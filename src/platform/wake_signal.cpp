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

WakeSignal::WakeSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) {
    std::perror("wake signal");
    std::abort();
  }
}

WakeSignal::~WakeSignal() { close(fd_); }

void WakeSignal::Raise() const {
  const uint64_t one = 1;
  // A full counter (never reached) or an interrupted write leaves the signal raised all the same.
  while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void WakeSignal::Clear() const {
  uint64_t count = 0;
  while (read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

bool WakeSignal::WaitMs(int timeoutMs) const {
  pollfd watch{fd_, POLLIN, 0};
  return poll(&watch, 1, timeoutMs) > 0;
}

}  // namespace vantor::platform
