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
#include "input_file.h"
#include "match/match_tracker.h"
#include "quiet_process.h"
#include "support/session_reset.h"

namespace {

// The match log a replay may write lands in the working folder (scripts/fuzz.sh runs the target in a
// scratch folder); the working folder stays as it is, since libFuzzer reads inputs by paths relative to it.
void SetUpOnce() {
  vantor::fuzz::SetUpQuietProcess();
  setenv("LANG", "C.UTF-8", 1);
  // A fuzzer started through sudo must not hand itself over to the sudo user half-way.
  unsetenv("SUDO_UID");
  unsetenv("SUDO_GID");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (SetUpOnce(), true);
  (void)ready;
  static const vantor::fuzz::InputFile input("vantor-fuzz-replay");
  input.Write(data, size);
  vantor::test::ResetMatchSession();
  vantor::test::ResetSpeedSurvey();
  // The match log of the input before must not grow without end.
  unlink("matchlog.csv");
  // Odd sizes name the player's address as --local does; even ones let the replay infer it.
  vantor::CommandLine line;
  line.captureFile = input.path();
  if (size % 2 == 1) line.localAddresses.push_back("198.18.7.1");
  // No user to hand over to (see SetUpOnce): the user database is not read for every input.
  vantor::ReplayCaptureFile(line);
  return 0;
}
