// The report of the golden capture opened in a real browser (headless Chromium): it loads without a
// console message, each match's charts hold the points, marks and failures of its events, and a
// screenshot is saved beside the test's output for a person to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/capture_file.h"
#include "support/command.h"
#include "support/household_capture.h"
#include "support/program_run.h"

namespace vantor::test {
namespace {

const std::filesystem::path kGolden = std::filesystem::path(__FILE__).parent_path() / "../data/golden";

// What one match's charts must hold, counted from the event stream: the events after one match end
// up to the next belong to that next match.
struct ChartCounts {
  size_t latencyPoints = 0;
  size_t failures = 0;
  size_t fluctuations = 0;
  size_t lossReports = 0;
  size_t lossLines = 0;
  bool operator==(const ChartCounts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ChartCounts& c) {
  return out << "{latency " << c.latencyPoints << ", failures " << c.failures << ", fluctuations " << c.fluctuations
             << ", loss reports " << c.lossReports << ", loss lines " << c.lossLines << "}";
}

std::vector<ChartCounts> CountsFromEvents(const std::string& events) {
  std::vector<ChartCounts> matches;
  ChartCounts current;
  std::istringstream lines(events);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json event = nlohmann::json::parse(line);
    const std::string type = event["type"];
    if (type == "peer_latency" || type == "latency_sample" || type == "probe") ++current.latencyPoints;
    if (type == "probe_failed") ++current.failures;
    if (type == "latency_fluctuation") ++current.fluctuations;
    if (type == "loss_report") {
      ++current.lossReports;
      if (event["shown"] == "line") ++current.lossLines;
    }
    if (type == "match_end") {
      matches.push_back(current);
      current = ChartCounts{};
    }
  }
  return matches;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The first attribute value of the element that starts with opening, within text; "" when none.
std::string Attribute(const std::string& text, const std::string& opening, const std::string& name) {
  const size_t at = text.find(opening);
  if (at == std::string::npos) return "";
  const size_t value = text.find(name + "=\"", at);
  if (value == std::string::npos || value > text.find('>', at)) return "";
  const size_t from = value + name.size() + 2;
  return text.substr(from, text.find('"', from) - from);
}

// What the browser drew for each match section of the dumped page.
std::vector<ChartCounts> CountsFromPage(const std::string& dom) {
  std::vector<ChartCounts> matches;
  for (size_t at = dom.find("<section class=\"match\""); at != std::string::npos;
       at = dom.find("<section class=\"match\"", at + 1)) {
    const std::string section = dom.substr(at, dom.find("</section>", at) - at);
    ChartCounts c;
    // A polyline's points are "x,y" pairs; a mark path has one move ("M") per mark.
    c.latencyPoints = Count(Attribute(section, "<polyline class=\"samples\"", "points"), ",");
    c.failures = Count(Attribute(section, "<path class=\"failures\"", "d"), "M");
    c.fluctuations = Count(Attribute(section, "<path class=\"fluctuations\"", "d"), "M");
    c.lossReports = Count(Attribute(section, "<polyline class=\"reports\"", "points"), ",");
    c.lossLines = Count(Attribute(section, "<path class=\"lines\"", "d"), "M");
    matches.push_back(c);
  }
  return matches;
}

// Headless Chromium as the tests run it: no network, no profile of its own kept, nothing in the background.
CommandResult Chromium(const std::string& profile, std::vector<std::string> what) {
  std::vector<std::string> argv{"chromium",        "--headless",           "--no-sandbox",
                                "--disable-gpu",   "--disable-quic",       "--no-first-run",
                                "--disable-sync",  "--disable-background-networking",
                                "--disable-component-update",              "--user-data-dir=" + profile,
                                "--enable-logging=stderr",                 "--v=0"};
  argv.insert(argv.end(), what.begin(), what.end());
  return RunCommand(argv, 90000);
}

bool ChromiumInstalled() {
  for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (access((std::string(folder) + "/chromium").c_str(), X_OK) == 0) return true;
  return false;
}

// Chromium logs every console message of a page as "INFO:CONSOLE".
bool HasConsoleMessage(const std::string& output) { return output.find(":CONSOLE") != std::string::npos; }

TEST(ReportInBrowserTest, TheGoldenCapturesReportLoadsCleanlyWithEveryPointMarkAndFailure) {
  ASSERT_TRUE(ChromiumInstalled()) << "headless Chromium is needed: install Debian's chromium (scripts/setup.sh)";
  TempDir dir;
  std::filesystem::copy_file(kGolden / "matches.pcap", FileIn(dir, "matches.pcap"));
  const ProgramRun run =
      RunMonitorProgram({"--json", "events.jsonl", "--html", "report.html", "-r", "matches.pcap"}, dir.path());
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = "file://" + FileIn(dir, "report.html");

  // The check for console messages can see one: a page that writes an error is caught.
  {
    std::ofstream noisy(FileIn(dir, "noisy.html"));
    noisy << "<!DOCTYPE html><html><body><script>console.error('noisy')</script></body></html>";
  }
  TempDir noisyProfile;
  const CommandResult noisy = Chromium(noisyProfile.path(), {"--dump-dom", "file://" + FileIn(dir, "noisy.html")});
  ASSERT_TRUE(noisy.started && !noisy.timedOut) << noisy.output;
  EXPECT_TRUE(HasConsoleMessage(noisy.output)) << noisy.output;

  TempDir profile;
  const CommandResult dump = Chromium(profile.path(), {"--dump-dom", page});
  ASSERT_TRUE(dump.started && !dump.timedOut) << dump.output;
  EXPECT_EQ(dump.status, 0) << dump.output;
  EXPECT_FALSE(HasConsoleMessage(dump.output)) << dump.output;
  const size_t html = dump.output.find("<html");
  ASSERT_NE(html, std::string::npos) << dump.output;
  const std::string dom = dump.output.substr(html, dump.output.rfind("</html>") + 7 - html);
  // Nothing fetched from anywhere: no script, no external reference.
  EXPECT_EQ(dom.find("<script"), std::string::npos);
  EXPECT_EQ(dom.find("http"), std::string::npos);
  EXPECT_EQ(dom.find(" src="), std::string::npos);

  const std::vector<ChartCounts> expected = CountsFromEvents(ReadWholeFile(FileIn(dir, "events.jsonl")));
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(expected[1].latencyPoints, 108u) << "the peer-to-peer match's samples";
  EXPECT_EQ(CountsFromPage(dom), expected);
  // A bar for each histogram bucket that counted something: the peer-to-peer match's 107 samples under 50 ms.
  EXPECT_EQ(Count(dom, "<rect class=\"bucket "), 1u);
  EXPECT_NE(dom.find("<title>0\xE2\x80\x93" "49 ms: 107</title>"), std::string::npos);

  const std::string screenshot = std::string(VANTOR_TEST_OUTPUT_DIR) + "/match_report_golden.png";
  std::filesystem::remove(screenshot);
  TempDir shotProfile;
  const CommandResult shot =
      Chromium(shotProfile.path(), {"--hide-scrollbars", "--window-size=1000,2500", "--screenshot=" + screenshot, page});
  ASSERT_TRUE(shot.started && !shot.timedOut) << shot.output;
  const std::string png = ReadWholeFile(screenshot);
  ASSERT_GT(png.size(), 10'000u) << shot.output;
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// At a desktop's 1280 pixels, in either language, the table of matches ends inside the window and every
// heading keeps to its own column (the Location heading once ran into the next one).
// One player's matches, and a household's two consoles, whose page gains a station column.
TEST(ReportInBrowserTest, TheMatchesTableFitsA1280PixelWindowWithEveryHeadingInItsColumn) {
  TempDir dir;
  std::filesystem::copy_file(kGolden / "matches.pcap", FileIn(dir, "matches.pcap"));
  Household household;
  household.Add({"198.18.7.10", "198.19.7.3", false, 40, 10, 0});
  household.Add({"198.18.7.11", "198.19.7.9", true, 40, 0, 300'000});
  household.Write(FileIn(dir, "household.pcap"));
  for (const char* capture : {"matches.pcap", "household.pcap"}) {
    for (const bool chinese : {false, true}) {
      SCOPED_TRACE(std::string(capture) + (chinese ? " Chinese" : " English"));
      const std::string page = chinese ? "report_zh.html" : "report_en.html";
      ProgramSetting setting;
      if (chinese) setting.extraEnv = {"LANG=zh_CN.UTF-8"};
      const ProgramRun run = RunMonitorProgram({"--html", page, "-r", capture}, dir.path(), 30000, setting);
      ASSERT_TRUE(run.finished);
      ASSERT_EQ(run.status, 0) << run.err;
      const bool stations = std::string(capture) == "household.pcap";
      EXPECT_EQ(ReadWholeFile(FileIn(dir, page)).find("matches with-stations") != std::string::npos, stations);
      const CommandResult measured =
          RunCommand({"/usr/bin/python3", VANTOR_REPORT_LAYOUT, FileIn(dir, page), "1280"}, 90000);
      ASSERT_EQ(measured.status, 0) << measured.output;
      std::istringstream lines(measured.output);
      std::string word;
      int right = 0;
      int viewport = 0;
      std::string overflowing;
      lines >> word >> right >> viewport >> word >> overflowing;
      EXPECT_GT(right, 0) << measured.output;
      EXPECT_LE(right, viewport) << measured.output;
      EXPECT_EQ(overflowing, "-") << measured.output;
    }
  }
}

}  // namespace
}  // namespace vantor::test
