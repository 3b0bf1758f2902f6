// Keys and lines from standard input: piped input, a pseudo-terminal, and the restore on SIGTERM.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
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

}  // namespace
}  // namespace vantor
