// Raw key reads via termios, restored after each key, at exit and on the termination signals; set only
// while the monitor is in the terminal's foreground.
#include "platform/terminal.h"

#include <errno.h>
#include <sys/stat.h>
#include <pthread.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <thread>

#include "platform/console_out.h"
#include "platform/orderly_end.h"

namespace vantor::platform {
namespace {

// Blocks or unblocks the signals for the calling thread (how: SIG_BLOCK or SIG_UNBLOCK).
void ChangeSignalMask(int how, std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : signals) sigaddset(&set, signal);
  pthread_sigmask(how, &set, nullptr);
}

// Ctrl-C, a kill's default signal, and the terminal hanging up.
constexpr std::initializer_list<int> kTerminationSignals = {SIGINT, SIGTERM, SIGHUP};

// A key read gets kSentToBackground when job control refused it because the monitor is in the background.
constexpr int kEndOfInput = -1;
constexpr int kSentToBackground = -2;
// How often a key waiting for the foreground looks whether the player has brought the monitor back.
constexpr auto kForegroundCheck = std::chrono::milliseconds(250);

termios normalMode{};
std::atomic<bool> normalModeSaved{false};
std::atomic<bool> rawModeActive{false};

enum class TerminalTurn {
  kOurs,        // the monitor is in the terminal's foreground, or the terminal is not its controlling one
  kBackground,  // a background job: the shell the monitor was started from holds the terminal
  kGone,        // the terminal has hung up
};

// Async-signal-safe: tcgetpgrp and getpgrp are.
TerminalTurn Turn() {
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  if (foreground >= 0) return foreground == getpgrp() ? TerminalTurn::kOurs : TerminalTurn::kBackground;
  // Job control applies only to the controlling terminal; another terminal is the monitor's to use.
  return errno == ENOTTY ? TerminalTurn::kOurs : TerminalTurn::kGone;
}

void RestoreNormalMode() {
  // In the background the shell holds the terminal and has put its own mode in place; changing it from
  // there would also stop the monitor (SIGTTOU).
  if (rawModeActive.exchange(false) && normalModeSaved.load() && Turn() != TerminalTurn::kBackground)
    tcsetattr(STDIN_FILENO, TCSANOW, &normalMode);
}

void OnTerminationSignal(int signal) {
  // A handler leaves errno as it found it: the raised signal is delivered only once the handler returns.
  const int interrupted = errno;
  if (RequestOrderlyEnd()) {
    errno = interrupted;
    return;
  }
  RestoreNormalMode();  // tcsetattr is async-signal-safe
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  errno = interrupted;
}

// Readable once StopKeyReads was called, and for good: a read waits on it beside standard input.
int KeyReadsStopped() {
  static const int stopped = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return stopped;
}

bool KeyReadsWereStopped() {
  pollfd stopped{KeyReadsStopped(), POLLIN, 0};
  return poll(&stopped, 1, 0) == 1;
}

// Waits until standard input has a byte (or its end) or key reads are stopped; false for the latter.
bool WaitForInput() {
  pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {KeyReadsStopped(), POLLIN, 0}};
  for (;;) {
    const int ready = poll(waits, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return true;  // the read that follows reports the failure
    if (waits[1].revents != 0) return false;
    if (waits[0].revents != 0) return true;
  }
}

// One byte of standard input, kEndOfInput at its end, or kSentToBackground (see KeepRunningInBackground).
int ReadByteOnce() {
  unsigned char byte = 0;
  for (;;) {
    if (!WaitForInput()) return kEndOfInput;
    ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EIO && Turn() == TerminalTurn::kBackground) return kSentToBackground;
    return kEndOfInput;
  }
}

// Waits while the monitor runs in the background; false when the terminal has gone.
bool WaitForForeground() {
  for (;;) {
    switch (Turn()) {
      case TerminalTurn::kOurs: return true;
      case TerminalTurn::kGone: return false;
      case TerminalTurn::kBackground:
        if (KeyReadsWereStopped()) return false;
        std::this_thread::sleep_for(kForegroundCheck);
        break;
    }
  }
}

int ReadByte() {
  for (;;) {
    const int byte = ReadByteOnce();
    if (byte != kSentToBackground) return byte;
    if (!WaitForForeground()) return kEndOfInput;
  }
}

}  // namespace

bool NoOneCanType() {
  struct stat input {};
  if (fstat(STDIN_FILENO, &input) != 0) return true;
  struct stat null {};
  return S_ISCHR(input.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         input.st_rdev == null.st_rdev;
}

int ReadKey() {
  if (!isatty(STDIN_FILENO)) return ReadByte();
  // A key typed while the monitor runs in the background goes to the shell, not to the monitor. The mode
  // is therefore set only in the foreground: a background job waits, capturing on, until the player
  // brings it back with fg, and then reads keys as before.
  termios normal{};
  bool found = false;
  for (;;) {
    if (!WaitForForeground()) return kEndOfInput;
    // The mode to go back to is the one the wait for this key found first: after a stop and fg it may be
    // the key mode the stop left behind.
    if (!found) {
      if (tcgetattr(STDIN_FILENO, &normal) != 0) return ReadByte();
      found = true;
      if (!normalModeSaved.load()) {
        normalMode = normal;
        normalModeSaved.store(true);
      }
    }
    termios raw = normal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    rawModeActive.store(true);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    const int key = ReadByteOnce();
    // Back to exactly the mode this key found, so a prompt that follows reads echoed, whole lines; in the
    // background the shell has already put its own mode back.
    if (rawModeActive.exchange(false) && Turn() != TerminalTurn::kBackground)
      tcsetattr(STDIN_FILENO, TCSANOW, &normal);
    if (key != kSentToBackground) return key;
  }
}

bool ReadLine(char* buf, size_t size) {
  size_t used = 0;
  int byte = 0;
  bool any = false;
  while ((byte = ReadByte()) >= 0) {
    any = true;
    if (byte == '\n') break;
    if (used + 1 < size) buf[used++] = static_cast<char>(byte);
  }
  if (size > 0) buf[used < size ? used : size - 1] = '\0';
  return any;
}

void PauseForKey() {
  console::Print("Press any key to continue . . . ");
  // Nobody can press a key for a background job: it ends at once, as at the end of input.
  if (Turn() != TerminalTurn::kBackground) ReadKey();
  console::Print("\n");
}

// A terminal's window stays when the program ends.
void HoldOwnWindowOpen() {}

void RestoreTerminal() { RestoreNormalMode(); }

void StopKeyReads() {
  const uint64_t one = 1;
  // Set once, never taken back: every later wait finds it readable. It cannot fail short of its
  // counter's overflow, which a stop repeated 2^64 times would need.
  [[maybe_unused]] const ssize_t written = write(KeyReadsStopped(), &one, sizeof one);
}

void AllowKeyReads() {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t taken = read(KeyReadsStopped(), &count, sizeof count);
}

void KeepRunningInBackground() { ChangeSignalMask(SIG_BLOCK, {SIGTTIN, SIGTTOU}); }

void InstallTerminalRestore() {
  std::atexit(RestoreNormalMode);
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kTerminationSignals) sigaction(signal, &action, nullptr);
}

void EndProgramNow(int status) {
  RestoreNormalMode();
  _exit(status);
}

void BlockTerminationSignals() { ChangeSignalMask(SIG_BLOCK, kTerminationSignals); }

void UnblockTerminationSignals() { ChangeSignalMask(SIG_UNBLOCK, kTerminationSignals); }

}  // namespace vantor::platform
