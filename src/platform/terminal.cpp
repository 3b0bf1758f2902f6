// Raw key reads via termios, restored after each key, at exit and on the termination signals.
#include "platform/terminal.h"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "console/console_out.h"

namespace vantor::platform {
namespace {

termios g_normalMode{};
std::atomic<bool> g_normalModeSaved{false};
std::atomic<bool> g_rawModeActive{false};

void RestoreNormalMode() {
  if (g_rawModeActive.exchange(false) && g_normalModeSaved.load()) tcsetattr(STDIN_FILENO, TCSANOW, &g_normalMode);
}

void OnTerminationSignal(int signal) {
  RestoreNormalMode();  // tcsetattr is async-signal-safe
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

int ReadByte() {
  unsigned char byte = 0;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace

int ReadKey() {
  if (!isatty(STDIN_FILENO)) return ReadByte();
  termios normal{};
  if (tcgetattr(STDIN_FILENO, &normal) != 0) return ReadByte();
  if (!g_normalModeSaved.load()) {
    g_normalMode = normal;
    g_normalModeSaved.store(true);
  }
  termios raw = normal;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_rawModeActive.store(true);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  int key = ReadByte();
  // Back to exactly the mode this key found, so a prompt that follows reads echoed, whole lines.
  if (g_rawModeActive.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &normal);
  return key;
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
  ReadKey();
  console::Print("\n");
}

void InstallTerminalRestore() {
  std::atexit(RestoreNormalMode);
  std::at_quick_exit(RestoreNormalMode);
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void BlockTerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void UnblockTerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace vantor::platform
