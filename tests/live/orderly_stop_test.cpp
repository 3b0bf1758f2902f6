// Ctrl-C, SIGTERM and SIGHUP end a live monitor in order: the match in progress ended and logged when it
// qualifies, the recording, events and page written out whole, status 0; a second signal quits at once.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "live/live_match.h"
#include "match/classifier.h"
#include "support/capture_file.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

// Well below the supervisor's five seconds of silence: a match that ended did so through the signal.
constexpr int kExitMs = 4000;
constexpr int kToolStartMs = 8000;


// Whether signal waits to be delivered to the process (/proc's shared pending set); false once its handler
// has taken it.
bool SignalPending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("ShdPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// The match_end events of an event file.
std::vector<nlohmann::json> MatchEnds(const std::string& path) {
  std::vector<nlohmann::json> ends;
  for (const std::string& line : ReadLines(path)) {
    nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    if (!event.is_discarded() && event.value("type", "") == "match_end") ends.push_back(event);
  }
  return ends;
}

class OrderlyStopTest : public LiveMatchTest {
 protected:
  // Starts the monitor from a folder of its own with the files it writes in dir_; tool, when given, is put
  // into that folder's iparea/ as the place lookup for IPv4 addresses.
  MonitorProcess& Start(const std::string& tool = "") {
    if (!tool.empty()) {
      const std::filesystem::path tools = std::filesystem::path(dir_.path()) / "noscan" / "iparea";
      std::filesystem::create_directories(tools);
      std::ofstream(tools / "iparea_Tallowen") << tool;
      std::filesystem::permissions(tools / "iparea_Tallowen", std::filesystem::perms::owner_all);
    }
    return StartMonitor(/*scan=*/false, {"-w", Recording(), "--json", Events(), "--html", Page()});
  }

  std::string Recording() const { return FileIn(dir_, "evening.pcap"); }
  std::string Events() const { return FileIn(dir_, "evening.jsonl"); }
  std::string Page() const { return FileIn(dir_, "evening.html"); }
};

TEST_F(OrderlyStopTest, EachSignalEndsTheMatchInProgressAndWritesEveryFileOut) {
  const struct Case {
    int signal;
    int lastSequence;
    bool logged;
  } cases[] = {
      {SIGINT, 2999, true},
      {SIGTERM, 100, false},
      {SIGHUP, 2999, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    const traffic::Road road = PeerMatchUpTo(c.lastSequence);
    MonitorProcess& monitor = Start();
    ASSERT_TRUE(far_->SendRoad(road));
    ASSERT_TRUE(monitor.WaitForOutput(c.logged ? "ms, Lose:" : "peer-peer match", 8000)) << monitor.Output();
    // Every frame sent has reached the capture before the signal.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(monitor.Signal(c.signal));
    EXPECT_EQ(monitor.WaitForExit(kExitMs), 0) << monitor.Output() << monitor.Errors();
    EXPECT_EQ(monitor.Errors(), "");

    const std::string out = monitor.Output();
    EXPECT_EQ(out.find("\tMatch ends\n") != std::string::npos, c.logged) << out;
    EXPECT_EQ(std::filesystem::exists(LogPath()), c.logged);
    if (c.logged) {
      const std::vector<std::string> logged = LoggedMatch();
      ASSERT_EQ(logged.size(), 14u);
      EXPECT_EQ(logged[5], kFarHost);
    }
    const std::vector<nlohmann::json> ends = MatchEnds(Events());
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["logged"], c.logged);
    EXPECT_EQ(ends[0]["monitor_stopped"], true);
    EXPECT_EQ(ends[0]["unlogged_reason"], c.logged ? nlohmann::json(nullptr) : nlohmann::json("monitor_stopped"));
    // The recording holds every frame: nothing waited in its buffer when the program ended.
    EXPECT_EQ(FramesIn(Recording()), road.size());
    // The page was written at the end and shows the match.
    const std::string page = ReadWholeFile(Page());
    EXPECT_NE(page.find(kFarHost), std::string::npos);
    EXPECT_NE(page.find("</html>"), std::string::npos);

    monitor_.reset();
    for (const std::string& file : {LogPath(), Recording(), Events(), Page()}) std::filesystem::remove(file);
    std::filesystem::remove_all(FileIn(dir_, "noscan"));
  }
}

// While the ending waits (here: the capture thread asks a place lookup that hangs), a second Ctrl-C ends the
// program at once, by the signal, instead of waiting for the lookup's time limit.
TEST_F(OrderlyStopTest, ASecondSignalQuitsAtOnce) {
  const std::string started = FileIn(dir_, "lookup-started");
  MonitorProcess& monitor = Start("#!/bin/sh\ntouch '" + started + "'\nexec sleep 10\n");
  ASSERT_TRUE(far_->SendRoad(PeerMatchUpTo(100)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kToolStartMs);
  while (!std::filesystem::exists(started) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(started)) << monitor.Output();

  ASSERT_TRUE(monitor.Signal(SIGINT));
  // Two signals of a kind that wait together are delivered as one: the second follows once the first is in.
  while (SignalPending(monitor.pid(), SIGINT)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(monitor.Signal(SIGINT));
  EXPECT_EQ(monitor.WaitForExit(kExitMs), 128 + SIGINT);
  EXPECT_EQ(monitor.Output().find("\tMatch ends\n"), std::string::npos);
}

}  // namespace
}  // namespace vantor::test
