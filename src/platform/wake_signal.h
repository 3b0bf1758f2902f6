// A descriptor a waiting thread watches beside its others, raised from any thread or a signal handler.
#pragma once

namespace vantor::platform {

class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // Readable while raised: poll it for reading beside the descriptors the waiting thread serves.
  int Descriptor() const { return fd_; }
  // Raises the signal; safe in a signal handler. Raising it again before it is cleared changes nothing.
  void Raise() const;
  // Lowers it again; the thread that polls it calls this before it looks at what raised it.
  void Clear() const;
  // Waits up to timeoutMs (negative: without limit) for the signal; true when it was raised.
  bool WaitMs(int timeoutMs) const;

 private:
  int fd_;
};

}  // namespace vantor::platform
