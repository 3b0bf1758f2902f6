// The Debian package's service as systemd would run it: the unit's own command line, with the options
// file's values, as an unprivileged user with CAP_NET_RAW alone (ambient, no new privileges), standard
// input /dev/null, in its state folder: it captures a match into its match log and events, keeps the
// page's token there with mode 0600, and answers on /metrics.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "live/live_match.h"
#include "support/http_client.h"

namespace vantor::test {
namespace {

const std::filesystem::path kPackaging = std::filesystem::path(__FILE__).parent_path() / "../../packaging/systemd";
constexpr uid_t kServiceUser = 65534;  // nobody: a user without a home, a login or any right

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What follows "\nNAME" on its line: a unit's setting (NAME "ExecStart="), or an option's value between
// the quotes of NAME="..." (NAME "VANTOR_SERVE=").
std::string LineAfter(const std::string& text, const std::string& name) {
  const size_t at = text.find("\n" + name);
  if (at == std::string::npos) return "";
  const size_t from = at + 1 + name.size();
  return text.substr(from, text.find('\n', from) - from);
}

std::string OptionValue(const std::string& options, const std::string& name) {
  const std::string quoted = LineAfter(options, name + "=");
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return "";
  return quoted.substr(1, quoted.size() - 2);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// ExecStart= of the unit for the instance, as systemd expands it: %I is the adapter, each $NAME the
// options file's value split at blanks; the program the built one.
std::vector<std::string> ServiceCommandLine(const std::string& adapter) {
  const std::string unit = Read(kPackaging / "vantoropponent@.service");
  const std::string options = Read(kPackaging / "options");
  const std::string exec = LineAfter(unit, "ExecStart=");
  EXPECT_FALSE(exec.empty()) << unit;
  std::vector<std::string> line;
  for (const std::string& word : Words(exec)) {
    if (word == "/usr/lib/vantoropponent/VantorOpponent") {
      line.push_back(VANTOR_BINARY);
    } else if (word == "%I") {
      line.push_back(adapter);
    } else if (word[0] == '$') {
      for (const std::string& value : Words(OptionValue(options, word.substr(1)))) line.push_back(value);
    } else {
      line.push_back(word);
    }
  }
  return line;
}

class ServiceTest : public LiveMatchTest {};

TEST_F(ServiceTest, TheUnitsCommandLineAsItsUserWithOnlyCapNetRawLogsAMatchAndServesMetrics) {
  const std::filesystem::path state = std::filesystem::path(dir_.path()) / "state";
  std::filesystem::create_directory(state);
  ASSERT_EQ(chown(state.c_str(), kServiceUser, kServiceUser), 0);
  ASSERT_EQ(chmod(state.c_str(), 0750), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  const std::vector<std::string> command = ServiceCommandLine("mon0");
  ASSERT_GE(command.size(), 4u);
  EXPECT_NE(std::find(command.begin(), command.end(), "--serve"), command.end()) << "the options file serves the page";

  MonitorOptions options;
  options.binary = "setpriv";
  options.args = {"--reuid=" + std::to_string(kServiceUser),
                  "--regid=" + std::to_string(kServiceUser),
                  "--clear-groups",
                  "--inh-caps=-all,+net_raw",
                  "--ambient-caps=-all,+net_raw",
                  "--bounding-set=-all,+net_raw",
                  "--no-new-privs"};
  options.args.insert(options.args.end(), command.begin(), command.end());
  options.netns = net_->MonitorNamespace();
  options.workDir = state.string();
  options.keepRoot = false;
  options.colourAlways = false;
  options.nullInput = true;
  options.extraEnv = {kMonitorZone, "NO_COLOR=1"};
  MonitorProcess monitor(options);
  ASSERT_TRUE(monitor.WaitForOutput(" Listening on (mon0) /////", kMonitorStartMs))
      << monitor.Output() << monitor.Errors();
  // No colour in the journal.
  EXPECT_EQ(monitor.Output().find('\x1b'), std::string::npos) << monitor.Output();

  // The token is the service user's, mode 0600, in the state folder.
  const std::filesystem::path tokenFile = state / "token";
  struct stat info {};
  ASSERT_EQ(stat(tokenFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kServiceUser);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string token = Read(tokenFile);
  token.erase(token.find_last_not_of('\n') + 1);
  ASSERT_EQ(token.size(), 32u);

  RoadSender road(*far_, PeerMatchUpTo(3100));
  ASSERT_TRUE(monitor.WaitForOutput("\tMatch ends\n", kMatchEndMs)) << monitor.Output() << monitor.Errors();
  ASSERT_TRUE(road.Finish());

  // The match log has a lane of its own beside the console's: its line may come a moment after "Match ends".
  const std::vector<std::string> log = ReadLogLines((state / "matchlog.csv").string(), 2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], kLogHeader);
  // The console's presenter comes before the event file's and the page's: give them a moment.
  const std::string ended =
      "vantoropponent_matches_ended_total{station=\"198.18.7.1\",mode=\"peer_to_peer\",logged=\"true\"} 1\n";
  HttpAnswer metrics;
  for (int tries = 0; tries < 50; ++tries) {
    metrics = HttpGet(net_->FarNamespace(), kMonitorAddress, 8765, "/metrics", {"Authorization: Bearer " + token});
    if (metrics.body.find(ended) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(Read(state / "events.jsonl").find("\"type\":\"match_end\""), std::string::npos);
  EXPECT_EQ(metrics.status, 200);
  EXPECT_NE(metrics.body.find(ended), std::string::npos) << metrics.body;
  EXPECT_EQ(HttpGet(net_->FarNamespace(), kMonitorAddress, 8765, "/metrics").status, 401);

  // It runs as that user, and has given the capture capability up.
  const std::string status = Read("/proc/" + std::to_string(monitor.pid()) + "/status");
  EXPECT_NE(status.find("\nUid:\t65534\t65534\t65534\t65534\n"), std::string::npos) << status;
  EXPECT_NE(status.find("\nCapEff:\t0000000000000000\n"), std::string::npos) << status;
  EXPECT_NE(status.find("\nCapAmb:\t0000000000000000\n"), std::string::npos) << status;
}

}  // namespace
}  // namespace vantor::test
