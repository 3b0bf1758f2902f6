// Fork, change directory, redirect, exec; then wait with a limit and read the two outputs back.
#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/capture_file.h"

namespace vantor::test {

ProgramRun RunMonitorProgram(const std::vector<std::string>& args, const std::string& workDir, int limitMs,
                             const ProgramSetting& setting) {
  ProgramRun run;
  const std::string outPath = workDir + "/.stdout";
  const std::string errPath = workDir + "/.stderr";
  std::vector<std::string> argvText{VANTOR_BINARY};
  if (setting.colourAlways) argvText.push_back("--color=always");
  if (geteuid() == 0) argvText.insert(argvText.end(), {"-Z", "root"});
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText{"TZ=UTC", "LANG=C"};
  envText.insert(envText.end(), setting.extraEnv.begin(), setting.extraEnv.end());
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  int terminal = -1;  // the pseudo-terminal's master side, which the output is read from
  int terminalOut = -1;
  if (setting.outputToTerminal) {
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&terminal, &terminalOut, nullptr, &raw, nullptr) != 0) return run;
    fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
    fcntl(terminalOut, F_SETFD, FD_CLOEXEC);
  }
  std::string terminalText;
  // Reads what the terminal holds; with waitMs, also waits that long for more, until the terminal says
  // every writer has gone (EIO) or it stays quiet.
  const auto readTerminal = [&](int waitMs) {
    char buffer[4096];
    while (terminal >= 0) {
      const ssize_t n = read(terminal, buffer, sizeof buffer);
      if (n > 0) {
        terminalText.append(buffer, static_cast<size_t>(n));
        continue;
      }
      pollfd ready{terminal, POLLIN, 0};
      if (n == 0 || errno != EAGAIN || waitMs == 0 || poll(&ready, 1, waitMs) <= 0) return;
    }
  };

  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    // Only calls that are safe between fork and exec in a threaded process.
    const int in = open("/dev/null", O_RDONLY);
    const int out = terminalOut >= 0 ? terminalOut : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = setting.errFd >= 0 ? setting.errFd : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(workDir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (terminalOut >= 0) close(terminalOut);
  int waitStatus = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    readTerminal(0);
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
  readTerminal(1000);
  if (terminal >= 0) close(terminal);
  run.out = setting.outputToTerminal ? terminalText : ReadWholeFile(outPath);
  run.err = ReadWholeFile(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return run;
}

}  // namespace vantor::test
