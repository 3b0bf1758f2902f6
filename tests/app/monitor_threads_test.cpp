// The threads beside the live capture start and end on request, again and again in one process, with a
// key read waiting on a terminal that never types anything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/monitor_threads.h"
#include "support/captured_output.h"
#include "support/session_reset.h"

namespace vantor {
namespace {

// Standard input from a pipe whose writing end the test keeps: a key read waits until the test types.
class SilentKeyboard {
 public:
  SilentKeyboard() : saved_(dup(STDIN_FILENO)) {
    EXPECT_EQ(pipe(fds_), 0);
    dup2(fds_[0], STDIN_FILENO);
  }
  ~SilentKeyboard() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    close(fds_[0]);
    close(fds_[1]);
  }
  SilentKeyboard(const SilentKeyboard&) = delete;
  SilentKeyboard& operator=(const SilentKeyboard&) = delete;

  void Type(const std::string& keys) { ASSERT_EQ(write(fds_[1], keys.data(), keys.size()), ssize_t(keys.size())); }

 private:
  int saved_;
  int fds_[2] = {-1, -1};
};

TEST(MonitorThreads, EndOnRequestAndStartAgainInTheSameProcess) {
  setenv("LANG", "C", 1);
  test::ResetMatchSession();
  test::CapturedOutput output;
  SilentKeyboard keyboard;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    RecordOutput records;
    test::UseTestPresenters(records);
    MatchTracker tracker(records);
    MonitorThreads threads;
    threads.Start(tracker);
    // The keyboard thread of every run reads keys: "hh" shows the feature list.
    output.Clear();
    keyboard.Type("hh");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output.Out().empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(output.Out(), "");
    threads.StopAndWait();  // returns only once every thread has ended
  }
  test::ResetMatchSession();
}

}  // namespace
}  // namespace vantor
