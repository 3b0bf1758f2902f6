// Starting a helper program directly (never through a shell) and taking the first line it prints.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor::platform {

// How a tool run ended.
enum class ToolRunResult {
  kFinished,   // the tool ended by itself within the limit; line holds what it printed first
  kNotStarted, // missing, not executable, or the folder is unusable, or (on Linux) it exited with 127
               // (a failed start) before printing anything; line is empty
  kTimedOut,   // still running at the limit: it and whatever it started were ended; line is empty
};

// Runs the program toolName found in folder (toolName.exe on Windows), with the argument vector
// {folder/toolName, argument}, in the working directory folder, with standard input and standard error
// on the null device. Reads at most lineSize - 1 bytes of its standard output, stopping after the first
// newline (kept; on Windows its line end "\r\n" comes back as "\n") or at the end of the output, and
// terminates line (lineSize must be at least 1). Neither the folder nor the argument passes through a
// command interpreter, and each reaches the tool as exactly one argument. The whole run, reading
// included, is bounded by limitMs; the tool is always reaped before this returns.
ToolRunResult RunToolFirstLine(const char* folder, const char* toolName, const char* argument, char* line,
                               size_t lineSize, int limitMs);

// One run as above, started now and read later: tools started one after the other then run side by
// side, and the player waits for the slowest instead of for all of them in turn. The limit counts from
// the start. A run that is never read is ended and reaped when the object goes.
class StartedTool {
 public:
  StartedTool(const char* folder, const char* toolName, const char* argument, int limitMs);
  ~StartedTool();
  StartedTool(const StartedTool&) = delete;
  StartedTool& operator=(const StartedTool&) = delete;

  // Waits for the first line as RunToolFirstLine does; a second call finds the run over (kNotStarted,
  // empty line).
  ToolRunResult FirstLine(char* line, size_t lineSize);

 private:
  // The system's handles, -1 for none: the tool's process, the end of its output we read, and what
  // ends it together with whatever it started (its process group on Linux, a job on Windows).
  intptr_t process_ = -1;
  intptr_t output_ = -1;
  intptr_t group_ = -1;
  int64_t deadline_ = 0;
};

}  // namespace vantor::platform
