// Fuzz target: the bytes of a capture file, read by the replay of -r FILE from start to end of input.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/replay.h"
#include "match/match_tracker.h"
#include "quiet_process.h"
#include "support/session_reset.h"

namespace {

std::string captureFolder;
std::string capturePath;

// The capture file goes to a folder of its own. The match log a replay may write lands in the working
// folder (scripts/fuzz.sh runs the target in a scratch folder); the working folder stays as it is, since
// libFuzzer reads inputs by paths relative to it.
void SetUpOnce() {
  vantor::fuzz::SetUpQuietProcess();
  // In memory where there is such a folder: the file is written anew for every input.
  struct stat shm {};
  const bool inMemory = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode);
  std::string pattern = std::string(inMemory ? "/dev/shm" : "/tmp") + "/vantor-fuzz-replay-XXXXXX";
  char* const folder = pattern.data();
  if (mkdtemp(folder) == nullptr) {
    std::perror("fuzz_capture_file: work folder");
    std::abort();
  }
  capturePath = std::string(folder) + "/input.pcap";
  captureFolder = folder;
  // Nothing is left in memory once the run ends.
  std::atexit([] {
    unlink(capturePath.c_str());
    rmdir(captureFolder.c_str());
  });
  setenv("LANG", "C.UTF-8", 1);
  // A fuzzer started through sudo must not hand itself over to the sudo user half-way.
  unsetenv("SUDO_UID");
  unsetenv("SUDO_GID");
}

bool WriteInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(capturePath.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (SetUpOnce(), true);
  (void)ready;
  if (!WriteInput(data, size)) std::abort();
  vantor::test::ResetMatchSession();
  vantor::test::ResetSpeedSurvey();
  // The match log of the input before must not grow without end.
  unlink("matchlog.csv");
  // Odd sizes name the player's address as --local does; even ones let the replay infer it.
  vantor::CommandLine line;
  line.captureFile = capturePath;
  if (size % 2 == 1) line.localAddresses.push_back("198.18.7.1");
  // No user to hand over to (see SetUpOnce): the user database is not read for every input.
  vantor::ReplayCaptureFile(line);
  return 0;
}
