// The fixture of the live keyboard tests: the monitor in a test namespace, reading a pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/frame_injector.h"
#include "support/live_monitor.h"
#include "support/monitor_process.h"
#include "support/netns.h"

namespace vantor::test {

inline constexpr int kStartMs = 8000;
// Long enough for the keyboard thread to come back to its next key under the sanitizers.
inline constexpr int kKeyModeMs = 5000;
inline constexpr int kReplyMs = 5000;

class KeyboardLiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTOR_SKIP_UNLESS_ROOT();
    net_.emplace();
    ASSERT_TRUE(net_->ok()) << net_->LastError();
    ASSERT_TRUE(net_->AddStandardLink()) << net_->LastError();
    far_.emplace(net_->FarNamespace(), "far0");
    ASSERT_TRUE(far_->ok());
  }

  // Nothing goes to standard error: no failure, and no sanitizer report.
  void TearDown() override {
    if (monitor_) {
      EXPECT_EQ(monitor_->Errors(), "");
    }
  }

  // The monitor with the given LANG, its keyboard on a pseudo-terminal; with noscan it does not scan
  // servers. Returns once it listens.
  MonitorProcess& StartMonitor(const std::string& lang, bool noscan = false) {
    MonitorOptions options;
    if (noscan) options.binary = NoscanProgram(dir_.path());
    options.netns = net_->MonitorNamespace();
    options.workDir = dir_.path();
    options.lang = lang;
    options.terminalInput = true;
    monitor_.emplace(options);
    EXPECT_TRUE(monitor_->WaitForOutput(" Listening on (mon0) /////", kStartMs)) << monitor_->Output();
    return *monitor_;
  }

  // Types keys as a player does: once the monitor waits for one. Returns where the output stood.
  size_t TypeKeys(const std::string& keys) {
    EXPECT_TRUE(WaitForKeyMode(*monitor_, kKeyModeMs)) << "the monitor never waited for a key";
    const size_t from = monitor_->Output().size();
    EXPECT_TRUE(monitor_->SendInput(keys));
    return from;
  }

  // Types keys that open a prompt, waits for the prompt, then types the answer line (without "\n").
  // Returns where the output stood before the keys.
  size_t Answer(const std::string& keys, const std::string& prompt, const std::string& answer) {
    const size_t from = TypeKeys(keys);
    EXPECT_TRUE(monitor_->WaitForOutputAfter(from, prompt, kReplyMs)) << monitor_->Output();
    EXPECT_TRUE(monitor_->SendInput(answer + "\n"));
    return from;
  }

  std::string MatchLogPath() const { return dir_.path() + "/matchlog.csv"; }

  std::optional<TestNetwork> net_;
  std::optional<FrameInjector> far_;
  TempDir dir_;
  std::optional<MonitorProcess> monitor_;
};

}  // namespace vantor::test
