// The live --html page: written after logged matches only, and a stream of them makes a page per gap.
#include "presentation/html_report_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "records/match_records.h"
#include "support/capture_file.h"
#include "support/monitor_process.h"

namespace vantor {
namespace {

using namespace std::chrono_literals;

// Long beside a page's writing, short for a test.
constexpr auto kGap = 300ms;

MatchEnded End(int i, bool logged) {
  MatchEnded end;
  end.when.tv_sec = 1'700'000'000 + i * 10;
  end.mode = kModeRelayed;
  std::snprintf(end.opponent, sizeof end.opponent, "198.19.0.%d", i % 250 + 1);
  end.logged = logged;
  end.reason = logged ? UnloggedReason::kNone : UnloggedReason::kReplacedByNewMatch;
  return end;
}

bool WaitForPages(const HtmlReportFile& page, uint64_t pages, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (page.PagesWritten() < pages && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  return page.PagesWritten() >= pages;
}

// A forged datagram ends an unlogged match (a new one replaces it): such ends used to rewrite the whole page
// each, megabytes a second from a few kilobytes of traffic.
TEST(HtmlReportFileTest, OnlyALoggedMatchMakesANewPage) {
  test::TempDir dir;
  const std::string path = test::FileIn(dir, "tonight.html");
  HtmlReportFile page(path, HtmlReportFile::Rewrite::kAtEveryMatchEnd, kGap);
  for (int i = 0; i < 200; ++i) page.On(End(i, false));
  std::this_thread::sleep_for(3 * kGap);
  EXPECT_EQ(page.PagesWritten(), 0u);
  EXPECT_FALSE(std::filesystem::exists(path));

  page.On(End(200, true));
  ASSERT_TRUE(WaitForPages(page, 1, 5000ms));
  // The unlogged matches are on it all the same.
  const std::string text = test::ReadWholeFile(path);
  EXPECT_NE(text.find("198.19.0.200"), std::string::npos);
  EXPECT_NE(text.find("198.19.0.201"), std::string::npos);
}

TEST(HtmlReportFileTest, LoggedMatchesEndingWithinTheGapShareOnePageAfterIt) {
  test::TempDir dir;
  const std::string path = test::FileIn(dir, "tonight.html");
  HtmlReportFile page(path, HtmlReportFile::Rewrite::kAtEveryMatchEnd, kGap);
  page.On(End(0, true));
  ASSERT_TRUE(WaitForPages(page, 1, 5000ms)) << "the first one at once";
  for (int i = 1; i < 50; ++i) page.On(End(i, true));
  ASSERT_TRUE(WaitForPages(page, 2, 5000ms));
  std::this_thread::sleep_for(3 * kGap);
  EXPECT_EQ(page.PagesWritten(), 2u) << "49 matches, one page";
  EXPECT_NE(test::ReadWholeFile(path).find("198.19.0.50"), std::string::npos);
}

// Matches that end one by one, each after the page of the one before could have been written, wait for the
// gap all the same; the end of the run writes the last of them.
TEST(HtmlReportFileTest, MatchesWaitingForTheGapAreWrittenWhenThePageCloses) {
  test::TempDir dir;
  const std::string path = test::FileIn(dir, "tonight.html");
  {
    HtmlReportFile page(path, HtmlReportFile::Rewrite::kAtEveryMatchEnd, std::chrono::hours(1));
    page.On(End(0, true));
    ASSERT_TRUE(WaitForPages(page, 1, 5000ms));
    for (int i = 1; i <= 10; ++i) {
      std::this_thread::sleep_for(20ms);
      page.On(End(i, true));
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(page.PagesWritten(), 1u);
  }
  EXPECT_NE(test::ReadWholeFile(path).find("198.19.0.11"), std::string::npos);
}

}  // namespace
}  // namespace vantor
