// The terminal the monitor reads keys from is left in its normal mode when a signal ends the monitor, and
// is left alone by a monitor started as a background job, which captures on.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "keyboard_live.h"
#include "support/frames.h"
#include "traffic/game_traffic.h"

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
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    MonitorProcess& monitor = StartMonitor("en_US.UTF-8");
    // The keyboard thread waits for a key with echo and line editing off.
    ASSERT_TRUE(WaitForKeyMode(monitor, kKeyModeMs));
    ASSERT_TRUE(monitor.Signal(signal));
    // Each ends the monitor in order, with status 0.
    EXPECT_EQ(monitor.WaitForExit(kExitMs), 0);
    const std::optional<termios> left = monitor.TerminalMode();
    ASSERT_TRUE(left) << "the terminal's mode cannot be read after the monitor ended";
    EXPECT_EQ(left->c_lflag, normal->c_lflag);
    EXPECT_EQ(left->c_cc[VMIN], normal->c_cc[VMIN]);
    EXPECT_EQ(left->c_cc[VTIME], normal->c_cc[VTIME]);
    EXPECT_EQ(monitor.Errors(), "");
  }
}

// The scheduling state letter of a process ('T' when job control stopped it), '?' when it cannot be read.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const size_t end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : '?';
}

// The monitor's process id, once the shell has written it into path; 0 when it has not within limitMs.
pid_t WaitForPidFile(const std::string& path, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream file(path);
    pid_t pid = 0;
    if (file >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

// "VantorOpponent -i mon0 > out.txt &" typed into a shell with job control: the shell leads a session on
// the pseudo-terminal and keeps its foreground, the monitor runs in a process group of its own.
TEST_F(KeyboardTerminalTest, ABackgroundJobCapturesOnAndLeavesTheTerminalAlone) {
  const std::optional<termios> normal = FreshTerminalMode();
  ASSERT_TRUE(normal);
  const std::string pidFile = dir_.path() + "/monitor.pid";
  MonitorOptions options;
  options.netns = net_->MonitorNamespace();
  options.workDir = dir_.path();
  options.terminalInput = true;
  options.keepRoot = false;
  options.colourAlways = false;
  options.binary = "setsid";
  options.args = {"--wait", "--ctty", "sh", "-mc", "\"$0\" \"$@\" & echo $! > monitor.pid; wait",
                  VANTOR_BINARY, "--color=always", "-Z", "root", "-i", "mon0"};
  monitor_.emplace(options);
  const pid_t pid = WaitForPidFile(pidFile, kStartMs);
  ASSERT_GT(pid, 0);
  // The job is ended by its own id, while the shell still waits for it: the shell's session is out of
  // reach of the harness's stop.
  struct EndJob {
    pid_t pid;
    bool ended = false;
    ~EndJob() {
      if (!ended) kill(pid, SIGKILL);
    }
  } job{pid};
  ASSERT_TRUE(monitor_->WaitForOutput(" Listening on (mon0) /////", kStartMs)) << monitor_->Output();

  // Time for the keyboard thread to reach the terminal; then frames to show the capture goes on.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(far_->SendUdp(UdpDatagram(kMonitorAddress, 40002, kFarHost, 5521, traffic::SpeedTestMessage(1))));
  EXPECT_TRUE(monitor_->WaitForOutput("\nFound a new 41 speed server[198.19.0.2]", kReplyMs)) << monitor_->Output();
  EXPECT_NE(ProcessState(pid), 'T');
  const std::optional<termios> mode = monitor_->TerminalMode();
  ASSERT_TRUE(mode);
  EXPECT_EQ(mode->c_lflag, normal->c_lflag);
  EXPECT_EQ(kill(pid, SIGTERM), 0);
  job.ended = monitor_->WaitForExit(kExitMs) == 0;  // the shell's wait ends with the job
  EXPECT_TRUE(job.ended);
}

}  // namespace
}  // namespace vantor::test
