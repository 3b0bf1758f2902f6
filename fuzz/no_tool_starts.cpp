// Fuzz builds start no programs: the pipe a location tool's line would come through cannot be made, so every
// tool start fails at once (as when the process is out of descriptors) instead of costing a process and a
// handful of system calls per announced match.
#include <cerrno>

// Takes the place of the C library's pipe2 in the fuzz targets only (the sanitizer's own is weak). The lookup
// tool runner is the only user of pipes in the code under test.
extern "C" int pipe2(int[2], int) {
  errno = EMFILE;
  return -1;
}
