// Runs a fixed system command (ip, the traffic tool) for tests: argument vector, no shell, time limit.
#pragma once

#include <string>
#include <vector>

namespace vantor::test {

struct CommandResult {
  bool started = false;
  bool timedOut = false;  // still running at the limit; it was killed
  int status = -1;        // exit status, or 128 + signal number when a signal ended it
  std::string output;     // standard output and standard error together
};

// Starts argv[0] (looked up in PATH when it has no slash) with argv, standard input on /dev/null, and
// waits at most limitMs for it to end.
CommandResult RunCommand(const std::vector<std::string>& argv, int limitMs = 10000);

// The exit status as a shell reports it: the exit code, or 128 + the signal that ended the process.
int ShellStatus(int waitStatus);

// Argument vector of pointers into strings, ending with nullptr, for exec-style calls.
std::vector<char*> ArgvOf(const std::vector<std::string>& strings);

}  // namespace vantor::test
