// Keys and lines from standard input: piped input, a pseudo-terminal, and the restore on SIGTERM.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/terminal.h"
#include "support/captured_output.h"

namespace vantor {
namespace {

// Puts fd in place of standard input for the life of the object.
class StdinFrom {
 public:
  explicit StdinFrom(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
  ~StdinFrom() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }
  StdinFrom(const StdinFrom&) = delete;
  StdinFrom& operator=(const StdinFrom&) = delete;

 private:
  int saved_;
};

// Standard input from a pipe holding text, its writing end closed.
class PipedStdin {
 public:
  explicit PipedStdin(const std::string& text) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fds[1]);
    read_ = fds[0];
    stdin_ = std::make_unique<StdinFrom>(read_);
  }
  ~PipedStdin() {
    stdin_.reset();
    close(read_);
  }

 private:
  int read_ = -1;
  std::unique_ptr<StdinFrom> stdin_;
};

// The monitor's end stops a key read that waits for input that never comes; a monitor started again
// reads keys as before.
TEST(PipedInput, AStopEndsAWaitingKeyReadAndAllowingReadsTakesItBack) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    StdinFrom input(fds[0]);
    std::atomic<int> key{0};
    std::thread reader([&key] { key = platform::ReadKey(); });
    platform::StopKeyReads();
    reader.join();
    EXPECT_EQ(key.load(), -1);
    char line[8] = "x";
    EXPECT_FALSE(platform::ReadLine(line, sizeof line));  // stopped for good, until allowed again

    platform::AllowKeyReads();
    ASSERT_EQ(write(fds[1], "k", 1), 1);
    EXPECT_EQ(platform::ReadKey(), 'k');
  }
  close(fds[0]);
  close(fds[1]);
}

TEST(PipedInput, KeysAreSingleBytesUntilTheEnd) {
  PipedStdin input("a\n\xe4");
  EXPECT_EQ(platform::ReadKey(), 'a');
  EXPECT_EQ(platform::ReadKey(), '\n');
  EXPECT_EQ(platform::ReadKey(), 0xe4);
  EXPECT_EQ(platform::ReadKey(), -1);
  EXPECT_EQ(platform::ReadKey(), -1);
}

TEST(PipedInput, LinesAreCutToFitAndTheirRestConsumed) {
  PipedStdin input("Rival\n" + std::string(20, 'x') + "\nnext\nlast");
  char buf[8];
  ASSERT_TRUE(platform::ReadLine(buf, sizeof buf));
  EXPECT_STREQ(buf, "Rival");
  ASSERT_TRUE(platform::ReadLine(buf, sizeof buf));
  EXPECT_STREQ(buf, "xxxxxxx");
  ASSERT_TRUE(platform::ReadLine(buf, sizeof buf));
  EXPECT_STREQ(buf, "next");
  ASSERT_TRUE(platform::ReadLine(buf, sizeof buf));  // a last line without Enter still counts
  EXPECT_STREQ(buf, "last");
  EXPECT_FALSE(platform::ReadLine(buf, sizeof buf));
}

TEST(PipedInput, PauseReturnsAtEndOfInput) {
  test::CapturedOutput output;
  PipedStdin input("");
  platform::PauseForKey();
  EXPECT_EQ(output.Out(), "Press any key to continue . . . \n");
}

// A pseudo-terminal whose slave side stands in for the player's console.
class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &initial_), 0);
    ASSERT_TRUE(initial_.c_lflag & ICANON);
    ASSERT_TRUE(initial_.c_lflag & ECHO);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }

  tcflag_t LocalModes() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_lflag;
  }

  // Waits, at most two seconds, until the terminal leaves line mode: the reader is then waiting.
  bool WaitForKeyMode() const {
    for (int i = 0; i < 2000; ++i) {
      if ((LocalModes() & ICANON) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  int master_ = -1;
  int slave_ = -1;
  termios initial_{};
};

TEST_F(PseudoTerminal, KeyIsReadUnechoedAndTheTerminalsOwnModeComesBack) {
  StdinFrom input(slave_);
  // The second key finds a mode the player changed in between; that mode, not the first, must return.
  termios changed = initial_;
  changed.c_lflag ^= ECHOCTL;
  const struct {
    char key;
    const termios* mode;
  } rounds[] = {{'k', &initial_}, {'q', &changed}};
  for (const auto& round : rounds) {
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, round.mode), 0);
    int key = 0;
    std::thread reader([&] { key = platform::ReadKey(); });
    const bool waiting = WaitForKeyMode();
    const tcflag_t whileWaiting = LocalModes();
    EXPECT_EQ(write(master_, &round.key, 1), 1);
    reader.join();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(whileWaiting & (ICANON | ECHO), 0u);
    EXPECT_EQ(key, round.key);
    EXPECT_EQ(LocalModes(), round.mode->c_lflag);
  }

  // The answer to a prompt is read as an ordinary line.
  char line[16];
  EXPECT_EQ(write(master_, "3 2\n", 4), 4);
  ASSERT_TRUE(platform::ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "3 2");
}

TEST_F(PseudoTerminal, TerminationSignalPutsTheTerminalBack) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(slave_, STDIN_FILENO);
    platform::InstallTerminalRestore();
    platform::ReadKey();
    _exit(0);
  }
  const bool waiting = WaitForKeyMode();
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(waiting);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(LocalModes(), initial_.c_lflag);
}

// What the background job test's session leader found; 0 when all went as a player expects.
enum BackgroundJobResult {
  kAsExpected = 0,
  kJobStopped = 10,            // job control stopped the job: its capture would have halted
  kModeChangedInBackground,    // the job changed the shell's terminal mode
  kNoKeyModeInForeground,      // brought to the foreground, it never waited for a key
  kKeyNotRead,                 // it did not end with the key typed
  kModeNotRestored,            // after the key the terminal was not back in its mode
  kNoSession,                  // the test could not set the job up
};

// The scheduling state letter of a thread ('S' sleeping, 'T' stopped...), '?' when it cannot be read.
char ThreadState(pid_t process, pid_t thread) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/stat");
  std::string text;
  std::getline(stat, text);
  const size_t end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : '?';
}

// The job stopped (WUNTRACED): it is killed and reaped.
bool Stopped(pid_t job) {
  int status = 0;
  if (waitpid(job, &status, WNOHANG | WUNTRACED) != job || !WIFSTOPPED(status)) return false;
  kill(job, SIGKILL);
  waitpid(job, &status, 0);
  return true;
}

// As a shell with job control runs "monitor &": this process leads a session whose controlling terminal
// is the pseudo-terminal and stays in its foreground, the job reads keys on a thread of its own from a
// process group in the background. Returns a BackgroundJobResult.
int RunBackgroundJob(int master, int slave, const termios& initial) {
  if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) return kNoSession;
  int ready[2];
  if (pipe(ready) != 0) return kNoSession;
  const pid_t job = fork();
  if (job < 0) return kNoSession;
  if (job == 0) {
    setpgid(0, 0);
    dup2(slave, STDIN_FILENO);
    int key = -1;
    std::thread reader([&] {
      platform::KeepRunningInBackground();
      const pid_t self = gettid();
      (void)!write(ready[1], &self, sizeof self);
      key = platform::ReadKey();
    });
    reader.join();
    _exit(key == 'k' ? 0 : 1);
  }
  setpgid(job, job);
  pid_t reader = 0;
  if (read(ready[0], &reader, sizeof reader) != sizeof reader) return kNoSession;
  // The reader either stops the job at once or settles into its wait; then a little longer to be sure.
  for (int i = 0; i < 2000 && ThreadState(job, reader) != 'S'; ++i) {
    if (Stopped(job)) return kJobStopped;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (Stopped(job)) return kJobStopped;
  termios mode{};
  tcgetattr(slave, &mode);
  if (mode.c_lflag != initial.c_lflag) {
    kill(job, SIGKILL);
    return kModeChangedInBackground;
  }

  // fg: the job takes the terminal and waits for a key, unechoed, as in the foreground from the start.
  tcsetpgrp(slave, job);
  bool keyMode = false;
  for (int i = 0; i < 5000 && !keyMode; ++i) {
    tcgetattr(slave, &mode);
    keyMode = (mode.c_lflag & ICANON) == 0;
    if (!keyMode) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!keyMode) {
    kill(job, SIGKILL);
    return kNoKeyModeInForeground;
  }
  (void)!write(master, "k", 1);
  int status = 0;
  if (waitpid(job, &status, WUNTRACED) != job || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    kill(job, SIGKILL);
    return kKeyNotRead;
  }
  tcgetattr(slave, &mode);
  return mode.c_lflag == initial.c_lflag ? kAsExpected : kModeNotRestored;
}

TEST_F(PseudoTerminal, ABackgroundJobKeepsRunningAndLeavesTheModeAloneUntilBroughtToTheForeground) {
  const pid_t leader = fork();
  ASSERT_GE(leader, 0);
  if (leader == 0) _exit(RunBackgroundJob(master_, slave_, initial_));
  int status = 0;
  ASSERT_EQ(waitpid(leader, &status, 0), leader);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kAsExpected) << "see BackgroundJobResult";
}

TEST_F(PseudoTerminal, PauseInTheBackgroundReturnsAtOnce) {
  const pid_t leader = fork();
  ASSERT_GE(leader, 0);
  if (leader == 0) {
    if (setsid() < 0 || ioctl(slave_, TIOCSCTTY, 0) != 0) _exit(kNoSession);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      dup2(slave_, STDIN_FILENO);
      test::CapturedOutput output;
      platform::PauseForKey();
      _exit(output.Out() == "Press any key to continue . . . \n" ? 0 : 1);
    }
    setpgid(job, job);
    int jobStatus = 0;
    if (waitpid(job, &jobStatus, WUNTRACED) != job) _exit(kNoSession);
    if (WIFSTOPPED(jobStatus)) {
      kill(job, SIGKILL);
      _exit(kJobStopped);
    }
    _exit(WIFEXITED(jobStatus) && WEXITSTATUS(jobStatus) == 0 ? kAsExpected : kKeyNotRead);
  }
  int status = 0;
  ASSERT_EQ(waitpid(leader, &status, 0), leader);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kAsExpected) << "see BackgroundJobResult";
  EXPECT_EQ(LocalModes(), initial_.c_lflag);
}

}  // namespace
}  // namespace vantor
