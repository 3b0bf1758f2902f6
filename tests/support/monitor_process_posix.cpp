// Starting the monitor in a namespace with piped or terminal input, reading its output as it comes
// (POSIX only; the Windows build takes monitor_process_windows.cpp).
#if !defined(_WIN32)
#include "support/monitor_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <initializer_list>

#include "support/command.h"

namespace vantor::test {
namespace {

constexpr int kStopGraceMs = 2000;
// How long the end of a finished monitor's output may take to reach the reader thread.
constexpr int kDrainMs = 2000;

// Writing to the input of a monitor that has ended must fail, not end the test program.
void IgnoreBrokenPipes() {
  static const bool done = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

std::vector<std::string> EnvironmentFor(const MonitorOptions& options) {
  std::vector<std::string> env = {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                                  "LANG=" + options.lang, "TERM=dumb"};
  // Sanitizer settings of the test run apply to the monitor too.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "HOME"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  env.insert(env.end(), options.extraEnv.begin(), options.extraEnv.end());
  return env;
}

std::vector<std::string> CommandFor(const MonitorOptions& options) {
  std::vector<std::string> argv;
  if (!options.netns.empty()) argv = {"ip", "netns", "exec", options.netns};
  argv.push_back(options.binary);
  if (options.colourAlways) argv.push_back("--color=always");
  if (options.keepRoot && geteuid() == 0) argv.insert(argv.end(), {"-Z", "root"});
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  return argv;
}

}  // namespace

MonitorProcess::MonitorProcess(const MonitorOptions& options)
    : terminal_(options.terminalInput), outputReader_(options.outputReader), outputReadLimit_(options.outputReadLimit) {
  using Reader = MonitorOptions::OutputReader;
  IgnoreBrokenPipes();
  int inFds[2] = {-1, -1};  // [0] the monitor's standard input, [1] ours
  int outFds[2] = {-1, -1};
  int errFds[2] = {-1, -1};
  if (terminal_) {
    if (openpty(&inFds[1], &inFds[0], nullptr, nullptr, nullptr) != 0) return;
    fcntl(inFds[1], F_SETFD, FD_CLOEXEC);
    fcntl(inFds[0], F_SETFD, FD_CLOEXEC);
  } else if (pipe2(inFds, O_CLOEXEC) != 0) {
    return;
  }
  if (pipe2(outFds, O_CLOEXEC) != 0 || pipe2(errFds, O_CLOEXEC) != 0 || pipe2(wake_, O_CLOEXEC) != 0) return;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.nullInput)
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, inFds[0], STDIN_FILENO);
  if (outputReader_ == Reader::kClosed)
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  else
    posix_spawn_file_actions_adddup2(&actions, outFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (!options.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  // Own process group, so Stop ends the monitor with anything it started; default signal handling
  // whatever the test program has changed.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);

  const std::vector<std::string> argv = CommandFor(options);
  const std::vector<std::string> env = EnvironmentFor(options);
  std::vector<char*> args = ArgvOf(argv);
  std::vector<char*> envp = ArgvOf(env);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);

  close(inFds[0]);
  close(outFds[1]);
  close(errFds[1]);
  input_ = inFds[1];
  out_ = outFds[0];
  err_ = errFds[0];
  // Standard output that the reader never reads to its end counts as read.
  if (outputReader_ == Reader::kStopped || outputReader_ == Reader::kClosed) openOutputs_ = 1;
  if (outputReader_ == Reader::kClosed) {
    close(out_);
    out_ = -1;
  }
  if (pid_ > 0) reader_ = std::thread([this] { ReadOutputs(); });
}

MonitorProcess::~MonitorProcess() {
  if (pid_ > 0) Stop();
  if (wake_[1] >= 0) {
    const char stop = 1;
    (void)!write(wake_[1], &stop, 1);
  }
  if (reader_.joinable()) reader_.join();
  for (int fd : {input_, out_, err_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

void MonitorProcess::ReadOutputs() {
  struct Source {
    int fd;
    std::string* text;
    bool output;  // the monitor's standard output or standard error, not the terminal's echo
  };
  using Reader = MonitorOptions::OutputReader;
  std::vector<Source> sources = {{err_, &errors_, true}};
  if (outputReader_ == Reader::kWhole || outputReader_ == Reader::kQuitsAfterLimit)
    sources.push_back({out_, &output_, true});
  if (terminal_) sources.push_back({input_, &echo_, false});
  char buf[4096];
  for (;;) {
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}};
    for (const Source& s : sources) fds.push_back({s.fd, POLLIN, 0});
    if (fds.size() == 1) return;
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) {
      char why = 0;
      if (!closeOutput_.exchange(false) || read(wake_[0], &why, 1) != 1) return;
      for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].fd != out_) continue;
        std::lock_guard<std::mutex> hold(lock_);
        close(out_);
        out_ = -1;
        --openOutputs_;
        sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
        changed_.notify_all();
        break;
      }
      continue;
    }
    for (size_t i = sources.size(); i-- > 0;) {
      if (fds[i + 1].revents == 0) continue;
      size_t room = sizeof buf;
      if (sources[i].fd == out_ && outputReader_ == Reader::kQuitsAfterLimit) {
        std::lock_guard<std::mutex> hold(lock_);
        room = std::min(room, outputReadLimit_ > output_.size() ? outputReadLimit_ - output_.size() : size_t{1});
      }
      const ssize_t got = read(sources[i].fd, buf, room);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        // End of output (a pseudo-terminal reports its last close as an error).
        if (sources[i].output) {
          std::lock_guard<std::mutex> hold(lock_);
          --openOutputs_;
          changed_.notify_all();
        }
        sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      std::lock_guard<std::mutex> hold(lock_);
      sources[i].text->append(buf, static_cast<size_t>(got));
      changed_.notify_all();
      if (sources[i].fd == out_ && outputReader_ == Reader::kQuitsAfterLimit && output_.size() >= outputReadLimit_) {
        // The reader quits: the monitor's next write finds the pipe without one.
        close(out_);
        out_ = -1;
        --openOutputs_;
        sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
}

bool MonitorProcess::SendInput(const std::string& text) {
  if (input_ < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(input_, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

void MonitorProcess::StopReadingOutput() {
  closeOutput_ = true;
  const char close = 2;
  (void)!write(wake_[1], &close, 1);
}

void MonitorProcess::CloseInput() {
  if (terminal_) {
    // End of input on a terminal is the end-of-file key at the start of a line.
    SendInput("\x04");
    return;
  }
  if (input_ >= 0) close(input_);
  input_ = -1;
}

std::optional<int> MonitorProcess::WaitForExit(int limitMs) {
  if (status_ || pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = ShellStatus(status);
      AwaitEndOfOutputs(kDrainMs);
      return status_;
    }
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int MonitorProcess::Stop() {
  if (pid_ <= 0) return -1;
  if (status_) return *status_;
  kill(-pid_, SIGTERM);
  if (std::optional<int> status = WaitForExit(kStopGraceMs)) return *status;
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  status_ = ShellStatus(status);
  return *status_;
}

bool MonitorProcess::Signal(int signal) { return pid_ > 0 && !status_ && kill(pid_, signal) == 0; }

std::optional<termios> MonitorProcess::TerminalMode() const {
  termios mode{};
  // On Linux the master side reports the settings of the terminal side.
  if (!terminal_ || input_ < 0 || tcgetattr(input_, &mode) != 0) return std::nullopt;
  return mode;
}

}  // namespace vantor::test
#endif  // !_WIN32
