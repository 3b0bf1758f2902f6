// Shared set-up for speed-test tests: a clean survey, one local address and requests/responses on 5521.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "match/match_tracker.h"
#include "net/local_addresses.h"
#include "presentation/console_presenter.h"
#include "records/speed_records.h"
#include "speedtest/speed_report.h"
#include "support/test_tracker.h"
#include "support/frames.h"
#include "support/session_reset.h"

namespace vantor::test {

// The report as the supervisor gives it when a speed test has gone quiet: shown on the console when due.
inline void ReportSpeedTest() {
  SpeedReport report;
  if (TakeSpeedReportWhenDue(&report)) TheConsolePresenter().On(report);
}

inline constexpr const char* kSpeedLocal = "198.18.7.1";
inline constexpr int64_t kSpeedStart = 1'800'000'000;

class SpeedSurveyTest : public ::testing::Test {
 protected:
  test::TestTracker tracker_;
  void SetUp() override {
    ResetMatchSession();
    ResetSpeedSurvey();
    AddLocalAddress(kSpeedLocal);
  }
  void TearDown() override {
    ResetSpeedSurvey();
    ResetMatchSession();
  }

  // A datagram from this machine to a speed-test server, or the server's answer.
  static void Request(const std::string& server, std::vector<uint8_t> payload, int64_t seconds, int64_t micros) {
    DeliverUdp(UdpDatagram(kSpeedLocal, 40000, server, 5521, std::move(payload)), seconds, micros);
  }
  static void Response(const std::string& server, std::vector<uint8_t> payload, int64_t seconds, int64_t micros) {
    DeliverUdp(UdpDatagram(server, 5521, kSpeedLocal, 40000, std::move(payload)), seconds, micros);
  }
};

}  // namespace vantor::test
