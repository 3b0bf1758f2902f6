// --serve on the wire: the page's server on the monitor's address in a test namespace, asked from the far
// namespace as a phone on the same network would ask it: only with the token, while a match goes on and
// misbehaving clients press on it; the page in a real browser (headless Chromium through Selenium); a
// real Prometheus scraping /metrics.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "live/live_match.h"
#include "support/command.h"
#include "support/http_client.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kUsPerMs = 1000;
constexpr uint16_t kPagePort = 8765;
const std::string kServeAt = std::string(kMonitorAddress) + ":" + std::to_string(kPagePort);
// The opponent's ID as markup that would run a script; the prompt takes one word, so no blank in it.
const std::string kTypedId = "<img/src/onerror=alert(1)>";

int64_t EpochMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class LivePageTest : public LiveMatchTest {
 protected:
  // The monitor serving on its own address (not loopback), so that the far namespace reaches it as
  // another device of the network would; the token from the URL it printed.
  MonitorProcess& StartServing(std::vector<std::string> more = {}, const std::string& lang = "en_US.UTF-8") {
    std::vector<std::string> args = {"--serve", kServeAt};
    args.insert(args.end(), more.begin(), more.end());
    StartMonitor(/*scan=*/false, args, lang);
    // "Live page: http://198.18.7.1:8765/?token=<32 hexadecimal digits>" (实时网页： in Chinese).
    const std::string out = monitor_->Output();
    const std::string url = "http://198.18.7.1:8765/?token=";
    const size_t at = out.find(url);
    EXPECT_NE(at, std::string::npos) << out;
    if (at != std::string::npos) {
      token_ = out.substr(at + url.size(), 32);
      EXPECT_EQ(token_.find_first_not_of("0123456789abcdef"), std::string::npos) << token_;
      EXPECT_EQ(out.compare(at + url.size() + 32, 1, "\n"), 0) << out;
      EXPECT_TRUE(at >= 15 &&
                  (out.compare(at - 11, 11, "Live page: ") == 0 || out.compare(at - 15, 15, "实时网页：") == 0))
          << out;
    }
    return *monitor_;
  }

  HttpAnswer Get(const std::string& path, std::vector<std::string> headers = {}) {
    return HttpGet(net_->FarNamespace(), kMonitorAddress, kPagePort, path, headers);
  }
  std::string Cookie() const { return "Cookie: vantor_token=" + token_; }
  std::string EventFile() const { return dir_.path() + "/events.jsonl"; }
  std::string Bearer() const { return "Authorization: Bearer " + token_; }

  std::string token_;
};

// The peer-to-peer match of the live tests, logged at its fifth second, with a latency sample every
// millisecond beside it: some four thousand events in four seconds, far more than a stream reader that
// never reads can hold in its buffers.
traffic::Road LoggedMatchWithManySamples() {
  traffic::Road road = PeerMatchUpTo(3100);
  uint32_t index = 0x004000;
  traffic::AddLatencySamples(road, {kMonitorAddress, 40000}, {kFarHost, 40001}, 1100 * kUsPerMs, 5100 * kUsPerMs, 1, 40,
                             &index);
  traffic::SortByTime(road);
  return road;
}

TEST_F(LivePageTest, OffLoopbackOnlyTheTokenOpensItAndMisbehavingClientsDelayNothing) {
  MonitorProcess& monitor = StartServing();
  ASSERT_EQ(token_.size(), 32u);
  // The URL comes with a QR code of it, drawn in block characters.
  EXPECT_NE(monitor.Output().find("\xE2\x96\x88\xE2\x96\x88"), std::string::npos) << monitor.Output();

  for (const std::string& path :
       std::vector<std::string>{"/", "/state", "/events", "/metrics", "/?token=" + std::string(32, '0')}) {
    const HttpAnswer refused = Get(path);
    EXPECT_EQ(refused.status, 401) << path;
    EXPECT_EQ(refused.body, "") << path;
  }
  const HttpAnswer posted = HttpRequest(net_->FarNamespace(), kMonitorAddress, kPagePort,
                                        "POST /state HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nhi");
  EXPECT_EQ(posted.status, 405);
  const HttpAnswer first = Get("/?token=" + token_);
  EXPECT_EQ(first.status, 303);
  EXPECT_EQ(first.Header("Location"), "/");
  EXPECT_EQ(first.Header("Set-Cookie"), "vantor_token=" + token_ + "; HttpOnly; SameSite=Strict; Path=/");
  EXPECT_EQ(Get("/state", {Cookie()}).status, 200);

  // Two hundred clients that never finish their request and a stream reader that never reads, while a
  // match runs.
  HeldConnections stalled(net_->FarNamespace(), kMonitorAddress, kPagePort, 1,
                          "GET /events HTTP/1.1\r\nHost: x\r\n" + Cookie() + "\r\n\r\n", 4096);
  HeldConnections slow(net_->FarNamespace(), kMonitorAddress, kPagePort, 200, "GET /state HTTP/1.1\r\nHost:");
  EXPECT_EQ(slow.Opened(), 200);
  const time_t startedAt = time(nullptr);
  RoadSender road(*far_, LoggedMatchWithManySamples());
  ASSERT_TRUE(monitor.WaitForOutput("\tMatch ends\n", kMatchEndMs)) << monitor.Output();
  ASSERT_TRUE(road.Finish());
  const std::string out = monitor.Output();
  // The console went on as always: the loss line of the fifth second came on time, the match is logged.
  const LossLine loss = FindLossLine(out, kFarHost, "0.0", "0/3000", ',', 0);
  if (loss.start == std::string::npos) {
    ADD_FAILURE() << "no loss line\n" << out;
  } else {
    EXPECT_TRUE(ClockShows(loss.clock, startedAt + 5, 2)) << loss.clock;
  }
  EXPECT_EQ(LoggedMatch().size(), 14u);

  // The next client is served, and the reader that never read has been dropped.
  const Clock::time_point asked = Clock::now();
  HttpAnswer metrics;
  while (Clock::now() - asked < std::chrono::seconds(10)) {
    metrics = Get("/metrics", {Bearer()});
    if (metrics.status == 200 &&
        metrics.body.find("\nvantoropponent_web_streams_dropped_total 1\n") != std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(metrics.status, 200);
  EXPECT_NE(metrics.body.find("\nvantoropponent_web_streams_dropped_total 1\n"), std::string::npos) << metrics.body;
  EXPECT_NE(metrics.body.find(
                "vantoropponent_matches_ended_total{station=\"198.18.7.1\",mode=\"peer_to_peer\",logged=\"true\"} 1\n"),
            std::string::npos)
      << metrics.body;
}

// On 127.0.0.1 no token is asked, unless a token file is given: every user of the machine reaches loopback.
TEST_F(LivePageTest, OnLoopbackOnlyATokenFileAsksForTheToken) {
  ASSERT_TRUE(net_->LoopbackUp()) << net_->LastError();
  const std::string tokenFile = dir_.path() + "/token";
  MonitorProcess& monitor =
      StartMonitor(/*scan=*/false, {"-i", "mon0", "--serve", "127.0.0.1:8766", "--serve-token-file", tokenFile});
  EXPECT_NE(monitor.Output().find("\nLive page: http://127.0.0.1:8766/?token="), std::string::npos) << monitor.Output();
  std::string token;
  std::getline(std::ifstream(tokenFile), token);
  ASSERT_EQ(token.size(), 32u);
  EXPECT_EQ(HttpGet(net_->MonitorNamespace(), "127.0.0.1", 8766, "/state").status, 401);
  EXPECT_EQ(HttpGet(net_->MonitorNamespace(), "127.0.0.1", 8766, "/state", {"Authorization: Bearer " + token}).status,
            200);
}

// The browser's driver (tests/live/live_page_browser.py) in the far namespace: one command a line, one
// answer a line.
class Browser {
 public:
  Browser(const std::string& ns, const std::string& url) {
    MonitorOptions options;
    options.binary = "/usr/bin/python3";  // Debian's, with python3-selenium
    options.args = {VANTOR_LIVE_PAGE_BROWSER, url};
    options.netns = ns;
    options.keepRoot = false;
    options.colourAlways = false;
    process_.emplace(options);
    ready_ = process_->WaitForOutput("ready\n", 60000);
  }
  ~Browser() {
    if (process_) {
      process_->SendInput("quit\n");
      process_->WaitForExit(20000);
    }
  }
  bool ready() const { return ready_; }
  std::string Errors() const { return process_->Errors(); }

  // Sends a command and returns its answer line (without the command's word), "" when none came.
  std::string Ask(const std::string& command, int limitMs) {
    const size_t from = process_->Output().size();
    process_->SendInput(command + "\n");
    const std::string word = command.substr(0, command.find(' '));
    if (!process_->WaitForOutputAfter(from, "\n", limitMs + 10000)) return "";
    std::string answer = process_->Output().substr(from);
    if (word == "console") {
      // Its count line, then as many message lines.
      const int count = std::atoi(answer.c_str() + answer.find(' ') + 1);
      while (std::count(answer.begin(), answer.end(), '\n') < count + 1 &&
             process_->WaitForOutputAfter(from + answer.size(), "\n", 5000))
        answer = process_->Output().substr(from);
      return answer;
    }
    answer = answer.substr(0, answer.find('\n'));
    return answer.rfind(word + " ", 0) == 0 ? answer.substr(word.size() + 1) : answer;
  }

 private:
  std::optional<MonitorProcess> process_;
  bool ready_ = false;
};

// A peer-to-peer match of about twenty seconds whose latency the test moves: 40 ms samples every
// half second, 90 ms ones from the eighth second, 120 ms ones from the fourteenth.
traffic::Road ThreeLatencyMatch() {
  traffic::PeerMatchOptions options;
  options.messages = 600;
  options.sampleIntervalMs = 600000;  // only the start: the phases below are the samples
  traffic::Road road = traffic::PeerMatch(options);
  uint32_t index = 0x005000;
  const traffic::Endpoint local = options.local;
  const traffic::Endpoint opponent = options.opponent;
  traffic::AddLatencySamples(road, local, opponent, 1200 * kUsPerMs, 7600 * kUsPerMs, 500, 40, &index);
  traffic::AddLatencySamples(road, local, opponent, 8000 * kUsPerMs, 11600 * kUsPerMs, 500, 90, &index);
  traffic::AddLatencySamples(road, local, opponent, 14000 * kUsPerMs, 20000 * kUsPerMs, 500, 120, &index);
  traffic::SortByTime(road);
  return road;
}

// The capture time (epoch ms) of the first latency_sample of at least ms in the event file; 0 for none.
int64_t FirstSampleAtLeast(const std::string& eventFile, int ms) {
  std::ifstream in(eventFile);
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    if (event.is_discarded() || event["type"] != "latency_sample" || event["latency_ms"].get<int>() < ms) continue;
    const std::string time = event["time"];  // 2027-01-04T14:48:50.123456Z
    tm broken{};
    if (strptime(time.c_str(), "%Y-%m-%dT%H:%M:%S", &broken) == nullptr) return 0;
    return static_cast<int64_t>(timegm(&broken)) * 1000 + std::stoi(time.substr(20, 6)) / 1000;
  }
  return 0;
}

void LookAtThePageInABrowser(MonitorProcess& monitor, const std::string& far, const std::string& monitorNs,
                             const std::string& token, const std::string& eventFile, FrameInjector& injector,
                             const std::string& language) {
  Browser browser(far, "http://198.18.7.1:8765/?token=" + token);
  ASSERT_TRUE(browser.ready()) << browser.Errors();
  const int64_t roadStart = EpochMs();
  RoadSender road(injector, ThreeLatencyMatch());
  const bool chinese = language == "zh";

  // The card shows the match: its mode and its opponent.
  const std::string card = browser.Ask("card 10000", 10000);
  EXPECT_EQ(card, std::string(chinese ? "点对点" : "peer-to-peer") + "|198.19.0.2:40001|/") << monitor.Output();

  // A sample reaches the page within two seconds of its capture: the first of the 90 ms phase, whose
  // capture time the event file has.
  const std::string seen = browser.Ask("latency 70 15000", 15000);
  ASSERT_NE(seen, "none");
  ASSERT_NE(seen, "");
  const int64_t seenAt = std::stoll(seen.substr(seen.find(' ') + 1));
  const int64_t capturedAt = FirstSampleAtLeast(eventFile, 70);
  ASSERT_GT(capturedAt, roadStart) << "no sample of 70 ms or more in " << eventFile;
  EXPECT_LT(seenAt - capturedAt, 2000) << "the sample reached the page " << seenAt - capturedAt
                                       << " ms after its capture";
  EXPECT_GE(seenAt - capturedAt, 0);
  ::testing::Test::RecordProperty("sample_to_page_ms", std::to_string(seenAt - capturedAt));
  EXPECT_EQ(browser.Ask("console", 1000), "console 0\n");

  const std::string outputs = std::string(VANTOR_TEST_OUTPUT_DIR) + "/live_page_" + language;
  EXPECT_EQ(browser.Ask("shot 390 1100 " + outputs + "_390.png", 5000), outputs + "_390.png");
  EXPECT_EQ(browser.Ask("shot 1280 900 " + outputs + "_1280.png", 5000), outputs + "_1280.png");
  EXPECT_EQ(browser.Ask("scheme dark", 1000), "dark");
  EXPECT_EQ(browser.Ask("shot 390 1100 " + outputs + "_390_dark.png", 5000), outputs + "_390_dark.png");
  EXPECT_EQ(browser.Ask("scheme light", 1000), "light");

  // The connection drops: the page says so, takes it up again by itself, and goes on with the match.
  const CommandResult dropped = RunCommand({"ip", "netns", "exec", monitorNs, "ss", "-K", "sport", "=", ":8765"});
  EXPECT_EQ(dropped.status, 0) << dropped.output;
  EXPECT_EQ(browser.Ask("status lost 5000", 5000).rfind("lost ", 0), 0u);
  EXPECT_EQ(browser.Ask("status live 10000", 10000).rfind("live ", 0), 0u);
  const std::string after = browser.Ask("latency 105 15000", 15000);
  EXPECT_NE(after, "none") << "no sample of the 120 ms phase after the reconnect";

  // The player types the opponent's ID as markup (on a Chinese console, whose jl asks for it): it ends up
  // on the page as text. Elsewhere the match ends with the ID untyped.
  if (chinese) {
    ASSERT_TRUE(monitor.SendInput("jl"));
    ASSERT_TRUE(monitor.WaitForOutput("\n输入ID ", 5000)) << monitor.Output();
    ASSERT_TRUE(monitor.SendInput(kTypedId + "\n"));
    ASSERT_TRUE(monitor.WaitForOutput("Got " + kTypedId + "\n", 5000)) << monitor.Output();
    // The station's card shows it while the match goes on, as text.
    const std::string onCard = browser.Ask("typed " + kTypedId + " 5000", 5000);
    EXPECT_NE(onCard, "none") << "the typed ID is not on the card during the match";
    EXPECT_EQ(onCard.substr(onCard.rfind(' ') + 1), "0") << "an img element on the page: " << onCard;
  }
  ASSERT_TRUE(road.Finish());
  // The match ended: it is listed among the run's matches, with what was typed, as text.
  const std::string typed = browser.Ask("ended " + (chinese ? kTypedId : std::string("ID")) + " 20000", 20000);
  EXPECT_EQ(typed.substr(typed.find(' ') + 1), "0") << "an img element on the page: " << typed;
  EXPECT_NE(typed, "none") << monitor.Output();
  EXPECT_EQ(browser.Ask("shot 390 1400 " + outputs + "_ended_390.png", 5000), outputs + "_ended_390.png");
  EXPECT_EQ(browser.Ask("shot 1280 900 " + outputs + "_ended_1280.png", 5000), outputs + "_ended_1280.png");
  // Nothing but the dropped stream's own error in the page's console.
  const std::string console = browser.Ask("console", 1000);
  std::istringstream lines(console);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("message ", 0) == 0) {
      EXPECT_NE(line.find("/events"), std::string::npos) << line;
    }
  }
}

TEST_F(LivePageTest, ThePageFollowsTheMatchInABrowserInEnglish) {
  MonitorProcess& monitor = StartServing({"--json", EventFile()});
  ASSERT_TRUE(net_->Ip(net_->FarNamespace(), {"link", "set", "lo", "up"})) << net_->LastError();
  LookAtThePageInABrowser(monitor, net_->FarNamespace(), net_->MonitorNamespace(), token_, EventFile(), *far_, "en");
}

TEST_F(LivePageTest, ThePageFollowsTheMatchInABrowserInChinese) {
  MonitorProcess& monitor = StartServing({"--json", EventFile()}, "zh_CN.UTF-8");
  ASSERT_TRUE(net_->Ip(net_->FarNamespace(), {"link", "set", "lo", "up"})) << net_->LastError();
  LookAtThePageInABrowser(monitor, net_->FarNamespace(), net_->MonitorNamespace(), token_, EventFile(), *far_, "zh");
}

// A real Prometheus in the far namespace scrapes the monitor every second with the token.
TEST_F(LivePageTest, PrometheusScrapesTheMatchsLatencyAndTheCountOfMatches) {
  const std::string tokenFile = dir_.path() + "/token";
  MonitorProcess& monitor = StartServing({"--serve-token-file", tokenFile});
  struct stat info {};
  ASSERT_EQ(stat(tokenFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_TRUE(net_->Ip(net_->FarNamespace(), {"link", "set", "lo", "up"})) << net_->LastError();
  const std::string config = dir_.path() + "/prometheus.yml";
  {
    std::ofstream(config) << "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                             "scrape_configs:\n  - job_name: vantoropponent\n"
                             "    authorization:\n      type: Bearer\n      credentials_file: "
                          << tokenFile
                          << "\n"
                             "    static_configs:\n      - targets: ['"
                          << kServeAt << "']\n";
  }
  MonitorOptions options;
  options.binary = "prometheus";
  options.args = {"--config.file=" + config, "--storage.tsdb.path=" + dir_.path() + "/tsdb",
                  "--web.listen-address=127.0.0.1:9090"};
  options.netns = net_->FarNamespace();
  options.keepRoot = false;
  options.colourAlways = false;
  MonitorProcess prometheus(options);
  ASSERT_TRUE(prometheus.started());

  RoadSender road(*far_, PeerMatchUpTo(3100));
  ASSERT_TRUE(monitor.WaitForOutput("\tMatch ends\n", kMatchEndMs)) << monitor.Output();
  ASSERT_TRUE(road.Finish());

  // Its query API answers with what it scraped: the match's latency, and one match ended and logged.
  auto query = [&](const std::string& expression) -> std::string {
    const HttpAnswer answer = HttpGet(net_->FarNamespace(), "127.0.0.1", 9090, "/api/v1/query?query=" + expression);
    if (answer.status != 200) return "";
    const nlohmann::json result = nlohmann::json::parse(answer.body, nullptr, false);
    if (result.is_discarded() || result["data"]["result"].empty()) return "";
    return result["data"]["result"][0]["value"][1];
  };
  std::string latency;
  std::string ended;
  const Clock::time_point asked = Clock::now();
  while (Clock::now() - asked < std::chrono::seconds(20) && (latency.empty() || ended != "1")) {
    latency = query("max_over_time(vantoropponent_current_latency_seconds%7Bstation%3D%22198.18.7.1%22%7D%5B5m%5D)");
    ended = query("sum(vantoropponent_matches_ended_total%7Blogged%3D%22true%22%7D)");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  ASSERT_FALSE(latency.empty()) << prometheus.Errors();
  EXPECT_NEAR(std::stod(latency), 0.040, 0.015);
  EXPECT_EQ(ended, "1");

  // promtool accepts what the monitor serves.
  const HttpAnswer metrics = Get("/metrics", {Bearer()});
  ASSERT_EQ(metrics.status, 200);
  const std::string saved = dir_.path() + "/metrics.txt";
  std::ofstream(saved) << metrics.body;
  const CommandResult check = RunCommand({"sh", "-c", "promtool check metrics < " + saved});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output, "");
  prometheus.Stop();
}

}  // namespace
}  // namespace vantor::test
