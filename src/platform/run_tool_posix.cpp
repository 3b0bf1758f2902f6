// Starts a helper program without a shell, bounds its run in time, and never leaves it behind (POSIX
// only; the Windows build takes run_tool_windows.cpp).
#if !defined(_WIN32)
#include "platform/run_tool.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"

extern char** environ;

namespace vantor::platform {
namespace {

// How often a finished-but-not-yet-reaped tool is looked at again when its end cannot be waited for.
constexpr int kReapTickMs = 5;

int RemainingMs(int64_t deadline) {
  int64_t left = deadline - MonotonicMs();
  return left > 0 ? static_cast<int>(std::min<int64_t>(left, INT_MAX)) : 0;
}

// Spawn settings that live exactly as long as one start.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // The tool writes into outFd and sees nothing else of ours: the capture, the scan sockets and the
  // terminal stay with the monitor.
  bool Prepare(const char* folder, int outFd) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // Its own process group, so a tool that hangs is ended together with whatever it started.
    // Signals the monitor ignores or blocks must not stay ignored or blocked in the tool.
    return posix_spawn_file_actions_adddup2(&actions_, outFd, STDOUT_FILENO) == 0 &&
           posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
           posix_spawn_file_actions_addchdir_np(&actions_, folder) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0 &&
           posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                POSIX_SPAWN_SETSIGDEF) == 0 &&
           posix_spawnattr_setpgroup(&attr_, 0) == 0 && posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
           posix_spawnattr_setsigdefault(&attr_, &all) == 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// Starts the tool with its standard output on outFd; -1 when it cannot be started.
pid_t StartTool(const char* folder, const char* toolName, const char* argument, int outFd) {
  char toolPath[PATH_MAX];
  int n = std::snprintf(toolPath, sizeof toolPath, "%s/%s", folder, toolName);
  if (n < 0 || static_cast<size_t>(n) >= sizeof toolPath) return -1;
  // The change of directory comes before the program is looked up, so a folder given relative to
  // our own working directory must be left out of the path the start uses.
  char relativePath[PATH_MAX];
  const char* startPath = toolPath;
  if (folder[0] != '/') {
    n = std::snprintf(relativePath, sizeof relativePath, "./%s", toolName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof relativePath) return -1;
    startPath = relativePath;
  }

  SpawnSettings settings;
  if (!settings.Prepare(folder, outFd)) return -1;
  char* const argv[] = {toolPath, const_cast<char*>(argument), nullptr};
  pid_t pid = -1;
  // A failed start (missing folder or program, no permission, bad interpreter) is reported here
  // and the half-started child is already reaped.
  if (posix_spawn(&pid, startPath, settings.actions(), settings.attr(), argv, environ) != 0) return -1;
  return pid;
}

// Reads up to lineSize - 1 bytes, stopping after a newline or at the end of the output; *length is
// how many bytes were read. False when the deadline passed first.
bool ReadFirstLine(int fd, char* line, size_t lineSize, int64_t deadline, size_t* length) {
  *length = 0;
  const size_t capacity = lineSize - 1;
  bool inTime = true;
  while (*length < capacity) {
    int waitMs = RemainingMs(deadline);
    if (waitMs == 0) {
      inTime = false;
      break;
    }
    pollfd pipeEnd{fd, POLLIN, 0};
    int ready = poll(&pipeEnd, 1, waitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) {
      inTime = false;
      break;
    }
    ssize_t got = read(fd, line + *length, capacity - *length);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;  // end of output, or an error that ends it just the same
    const char* newline = static_cast<const char*>(std::memchr(line + *length, '\n', static_cast<size_t>(got)));
    if (newline != nullptr) {
      *length = static_cast<size_t>(newline - line) + 1;
      break;
    }
    *length += static_cast<size_t>(got);
  }
  line[*length] = '\0';
  return inTime;
}

// True once the tool has ended and is reaped, with its wait status in *status (0 when it was reaped
// elsewhere); false when it still runs at the deadline.
bool WaitForExit(pid_t pid, int64_t deadline, int* status) {
  // Readable the moment the tool ends, so the match announcement does not wait out a tick; without it
  // (an older kernel) the tool is looked at every tick.
  const int endedFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool reaped = true;
  *status = 0;
  for (;;) {
    pid_t done = waitpid(pid, status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;  // nothing left to reap
    int waitMs = RemainingMs(deadline);
    if (waitMs == 0) {
      reaped = false;
      break;
    }
    // A real-time wait on purpose: the tool runs on the real clock, whatever clock the monitor reads.
    if (endedFd >= 0) {
      pollfd ended{endedFd, POLLIN, 0};
      poll(&ended, 1, waitMs);
    } else {
      poll(nullptr, 0, std::min(waitMs, kReapTickMs));
    }
  }
  if (endedFd >= 0) close(endedFd);
  return reaped;
}

// 127 is what a start that failed after the fork leaves behind ("command not found"). Where the
// start itself cannot report the failure (qemu-user emulating an ARM machine says every start
// succeeded), a silent exit with it is the only sign that the tool never ran.
bool ExitedAsNotStarted(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 127; }

void KillAndReap(pid_t pid, pid_t group) {
  kill(-group, SIGKILL);
  kill(pid, SIGKILL);  // in case the tool left its group
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

StartedTool::StartedTool(const char* folder, const char* toolName, const char* argument, int limitMs)
    : deadline_(MonotonicMs() + std::max(limitMs, 0)) {
  if (folder == nullptr || folder[0] == '\0' || toolName == nullptr || argument == nullptr) return;
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
  const int writeEnd = pipeEnds[1];
  fcntl(pipeEnds[0], F_SETFL, fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
  const pid_t pid = StartTool(folder, toolName, argument, writeEnd);
  close(writeEnd);  // only the tool writes; the end of its output shows once it lets go
  if (pid < 0) {
    close(pipeEnds[0]);
    return;
  }
  process_ = pid;
  group_ = pid;  // the tool leads a group of its own
  output_ = pipeEnds[0];
}

StartedTool::~StartedTool() {
  if (output_ >= 0) close(static_cast<int>(output_));
  if (process_ >= 0) KillAndReap(static_cast<pid_t>(process_), static_cast<pid_t>(group_));
}

ToolRunResult StartedTool::FirstLine(char* line, size_t lineSize) {
  if (line == nullptr || lineSize == 0) return ToolRunResult::kNotStarted;
  line[0] = '\0';
  if (process_ < 0) return ToolRunResult::kNotStarted;
  const pid_t pid = static_cast<pid_t>(process_);
  process_ = -1;
  const int readEnd = static_cast<int>(output_);
  size_t printed = 0;
  bool inTime = ReadFirstLine(readEnd, line, lineSize, deadline_, &printed);
  // Whatever else it prints is not wanted; closing our end lets a chatty tool finish instead of
  // blocking on a full pipe.
  close(readEnd);
  output_ = -1;
  int status = 0;
  if (inTime && WaitForExit(pid, deadline_, &status)) {
    return printed == 0 && ExitedAsNotStarted(status) ? ToolRunResult::kNotStarted : ToolRunResult::kFinished;
  }
  KillAndReap(pid, static_cast<pid_t>(group_));
  line[0] = '\0';
  return ToolRunResult::kTimedOut;
}

}  // namespace vantor::platform
#endif  // !_WIN32
