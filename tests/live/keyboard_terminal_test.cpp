// The terminal the monitor reads keys from is left in its normal mode when a signal ends the monitor.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "keyboard_live.h"

namespace vantor::test {
namespace {

constexpr int kExitMs = 5000;

// The mode a new pseudo-terminal starts in, which the monitor found.
std::optional<termios> FreshTerminalMode() {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return std::nullopt;
  termios mode{};
  const bool read = tcgetattr(slave, &mode) == 0;
  close(slave);
  close(master);
  if (!read) return std::nullopt;
  return mode;
}

using KeyboardTerminalTest = KeyboardLiveTest;

TEST_F(KeyboardTerminalTest, SignalsThatEndTheMonitorRestoreTheTerminal) {
  const std::optional<termios> normal = FreshTerminalMode();
  ASSERT_TRUE(normal);
  ASSERT_NE(normal->c_lflag & ICANON, 0u);
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    MonitorProcess& monitor = StartMonitor("en_US.UTF-8");
    // The keyboard thread waits for a key with echo and line editing off.
    ASSERT_TRUE(WaitForKeyMode(monitor, kKeyModeMs));
    ASSERT_TRUE(monitor.Signal(signal));
    EXPECT_EQ(monitor.WaitForExit(kExitMs), 128 + signal);
    const std::optional<termios> left = monitor.TerminalMode();
    ASSERT_TRUE(left) << "the terminal's mode cannot be read after the monitor ended";
    EXPECT_EQ(left->c_lflag, normal->c_lflag);
    EXPECT_EQ(left->c_cc[VMIN], normal->c_cc[VMIN]);
    EXPECT_EQ(left->c_cc[VTIME], normal->c_cc[VTIME]);
    EXPECT_EQ(monitor.Errors(), "");
  }
}

}  // namespace
}  // namespace vantor::test
