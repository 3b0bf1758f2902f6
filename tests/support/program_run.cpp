// Fork, change directory, redirect, exec; then wait with a limit and read the two outputs back.
#include "support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/capture_file.h"

namespace vantor::test {

ProgramRun RunMonitorProgram(const std::vector<std::string>& args, const std::string& workDir, int limitMs,
                             int errFd) {
  ProgramRun run;
  const std::string outPath = workDir + "/.stdout";
  const std::string errPath = workDir + "/.stderr";
  std::vector<std::string> argvText{VANTOR_BINARY};
  if (geteuid() == 0) argvText.insert(argvText.end(), {"-Z", "root"});
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string tz = "TZ=UTC";
  std::string lang = "LANG=C";
  char* envp[] = {tz.data(), lang.data(), nullptr};

  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    // Only calls that are safe between fork and exec in a threaded process.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = errFd >= 0 ? errFd : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(workDir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  int waitStatus = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    const pid_t done = waitpid(child, &waitStatus, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      run.timedOut = true;
      kill(child, SIGTERM);
      bool reaped = false;
      for (int i = 0; i < 200 && !reaped; ++i) {
        reaped = waitpid(child, &waitStatus, WNOHANG) == child;
        if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (!reaped) {
        kill(child, SIGKILL);
        waitpid(child, &waitStatus, 0);
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.finished = !run.timedOut;
  run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  run.out = ReadWholeFile(outPath);
  run.err = ReadWholeFile(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return run;
}

}  // namespace vantor::test
