// A limit on the size of the files this process (and what it starts) writes: a write past it fails with
// EFBIG, as one on a full disk fails with ENOSPC, without a file system of its own.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace vantor::test {

// Lowers RLIMIT_FSIZE's soft limit to bytes and ignores SIGXFSZ (else the write kills the process); both
// are inherited by a program started meanwhile, and both are put back when the guard goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  sighandler_t previous_ = SIG_DFL;
};

}  // namespace vantor::test
