// What a monitor child process is on every system: its output as it comes, waits for texts in it, and
// the temporary folders the tests run it in.
#include "support/monitor_process.h"

#if !defined(_WIN32)
#include <stdlib.h>
#endif

#include <chrono>
#include <filesystem>

namespace vantor::test {

#if !defined(_WIN32)
TempDir::TempDir(const std::string& parent) {
  std::string pattern = parent + "/vantor-test-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}
#endif

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string MonitorProcess::Output() const {
  std::lock_guard<std::mutex> hold(lock_);
  return output_;
}

std::string MonitorProcess::Errors() const {
  std::lock_guard<std::mutex> hold(lock_);
  return errors_;
}

std::string MonitorProcess::Echo() const {
  std::lock_guard<std::mutex> hold(lock_);
  return echo_;
}

// source is output_ or errors_, read only under the lock.
bool MonitorProcess::WaitFor(const std::string& source, size_t from, const std::string& text, int limitMs) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, std::chrono::milliseconds(limitMs),
                           [&] { return source.size() >= from && source.find(text, from) != std::string::npos; });
}

bool MonitorProcess::WaitForOutput(const std::string& text, int limitMs) { return WaitFor(output_, 0, text, limitMs); }

bool MonitorProcess::WaitForOutputAfter(size_t from, const std::string& text, int limitMs) {
  return WaitFor(output_, from, text, limitMs);
}

bool MonitorProcess::WaitForErrors(const std::string& text, int limitMs) { return WaitFor(errors_, 0, text, limitMs); }

// The reader thread may still hold the last bytes the monitor wrote when waitpid reports its end.
void MonitorProcess::AwaitEndOfOutputs(int limitMs) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait_for(hold, std::chrono::milliseconds(limitMs), [this] { return openOutputs_ <= 0; });
}

}  // namespace vantor::test
