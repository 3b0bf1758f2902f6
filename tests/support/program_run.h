// Runs the monitor's binary for a test: own working directory, fixed environment, time limit.
#pragma once

#include <string>
#include <vector>

namespace vantor::test {

struct ProgramRun {
  bool finished = false;  // false: it could not start, or was ended at the time limit
  bool timedOut = false;  // it was still running at the time limit; out and err hold what it wrote
  int status = -1;        // exit status as a shell shows it
  std::string out;        // standard output
  std::string err;        // standard error
};

// How the monitor is started beyond its arguments.
struct ProgramSetting {
  // "--color=always" first, so that the output to a file holds the console's colours and bells.
  bool colourAlways = true;
  std::vector<std::string> extraEnv;  // further NAME=value entries of its environment
  // Standard output a pseudo-terminal (in raw mode, so the bytes arrive as written) instead of a file,
  // as when the player runs the monitor in a console.
  bool outputToTerminal = false;
  // Standard error this descriptor instead of a file (err then stays empty): a terminal, say.
  int errFd = -1;
};

// Starts the built monitor with args in workDir, with TZ=UTC and LANG=C so its texts do not depend on
// the machine, standard input on /dev/null, and waits at most limitMs; a program still running then is
// ended with SIGTERM (SIGKILL if it does not go). As root it gets "-Z root" first, so it stays root
// quietly and can write into the test's root-owned folder.
// errFd, when given, is the program's standard error instead of a file (err then stays empty): a
// terminal's end, for what the program shows only on a terminal.
ProgramRun RunMonitorProgram(const std::vector<std::string>& args, const std::string& workDir,
                             int limitMs = 30000, const ProgramSetting& setting = {});

}  // namespace vantor::test
