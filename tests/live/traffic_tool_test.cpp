// The traffic tool as a program: capture files, usage errors, and frames sent on a namespace's veth.
#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "capture/capture.h"
#include "speedtest/speed_servers.h"
#include "support/command.h"
#include "support/monitor_process.h"
#include "support/namespace_capture.h"
#include "support/netns.h"

namespace vantor::test {
namespace {

constexpr int kToolLimitMs = 20000;

struct FileSummary {
  int frames = 0;
  timeval first{};
  int linkType = -1;
};

FileSummary Summarise(const std::string& path) {
  FileSummary summary;
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  pcap_t* file = pcap_open_offline(path.c_str(), errbuf);
  if (file == nullptr) return summary;
  summary.linkType = pcap_datalink(file);
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  while (pcap_next_ex(file, &header, &data) == 1) {
    if (summary.frames++ == 0) summary.first = header->ts;
  }
  pcap_close(file);
  return summary;
}

TEST(TrafficTool, WritesEachRoadToACaptureFile) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int frames;
    int linkType;
  };
  const std::vector<Case> cases = {
      {{"relayed", "--count", "2", "--loss", "10"}, 1 + 2 * 230, DLT_EN10MB},  // 26 of 256 lost per group
      {{"relayed", "--count", "2", "--no-pairing", "--link", "raw"}, 2 * 256, DLT_RAW},
      {{"p2p", "--count", "100", "--loss", "5", "--interval-us", "10000", "--sample-ms", "500"},
       2 + 95 + 2 * 2,
       DLT_EN10MB},
      {{"speed", "--count", "4", "--server", "198.19.0.5", "--server", "198.19.0.6"}, 2 * 4 * 2, DLT_EN10MB},
      {{"speed", "--count=3", "--server=198.19.0.5"}, 2 * 3, DLT_EN10MB},  // values after "=" too
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " case " + std::to_string(n));
    const std::string path = dir.path() + "/road" + std::to_string(n++) + ".pcap";
    std::vector<std::string> argv = {VANTOR_TRAFFIC_TOOL};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), {"--write", path, "--start-us", "1700000000500000"});
    const CommandResult run = RunCommand(argv, kToolLimitMs);
    ASSERT_EQ(run.status, 0) << run.output;
    const FileSummary summary = Summarise(path);
    EXPECT_EQ(summary.frames, c.frames);
    EXPECT_EQ(summary.linkType, c.linkType);
    EXPECT_EQ(summary.first.tv_sec, 1700000000);
    EXPECT_EQ(summary.first.tv_usec, 500000);
  }
}

TEST(TrafficTool, RejectsBadUsageBeforeWritingAnything) {
  TempDir dir;
  const std::string path = dir.path() + "/never.pcap";
  const std::vector<std::vector<std::string>> cases = {
      {"match", "--write", path},
      {"relayed"},                                          // neither output
      {"relayed", "--write", path, "--interface", "far0"},  // both outputs
      {"relayed", "--write", path, "--loss", "101"},
      {"relayed", "--write", path, "--local-port", "0"},
      {"relayed", "--write", path, "--count", "12x"},
      {"relayed", "--write", path, "--groups", "3"},  // not an option
      {"p2p", "--write", path, "--remote", "198.19.0"},     // not an address
      {"p2p", "--write", path, "--remote", "2001:db8::2"},  // families mixed
      {"speed", "--write", path, "--count"},                // value missing
      {"speed", "--interface", "far0", "--link", "raw"},
      {"relayed", "--write", path, "stray"},            // no arguments but options after the road
      {"relayed", "--write", path, "--no-pairing=yes"}, // takes no value
      {"--count", "2", "--write", path},                // the road comes first
  };
  for (const std::vector<std::string>& args : cases) {
    std::vector<std::string> argv = {VANTOR_TRAFFIC_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    const CommandResult run = RunCommand(argv, kToolLimitMs);
    EXPECT_EQ(run.status, 2) << args[0] << " " << run.output;
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "written despite bad usage";
  }
}

TEST(TrafficTool, HelpIsAnAnswerNotAMistake) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"relayed", "--count", "2", "--help"}}) {
    std::vector<std::string> argv = {VANTOR_TRAFFIC_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    const CommandResult run = RunCommand(argv, kToolLimitMs);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.rfind("usage: vantor_traffic relayed|p2p|speed|flood", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("--time-scale X"), std::string::npos) << run.output;
  }
}

TEST(TrafficTool, SendsFramesTheMonitorsEndCaptures) {
  VANTOR_SKIP_UNLESS_ROOT();
  TestNetwork net;
  ASSERT_TRUE(net.ok()) << net.LastError();
  ASSERT_TRUE(net.AddStandardLink()) << net.LastError();
  NamespaceCapture capture(net.MonitorNamespace(), "mon0");
  ASSERT_TRUE(capture.ok());

  const CommandResult run =
      RunCommand({"ip", "netns", "exec", net.FarNamespace(), VANTOR_TRAFFIC_TOOL, "speed", "--interface", "far0",
                  "--count", "5", "--server", kFarHost, "--time-scale", "0.1"},
                 kToolLimitMs);
  ASSERT_EQ(run.status, 0) << run.output;
  int requests = 0;
  int responses = 0;
  while (std::optional<std::vector<uint8_t>> frame = capture.Next(1000)) {
    pcap_pkthdr header{};
    header.caplen = header.len = static_cast<bpf_u_int32>(frame->size());
    Datagram d{};
    ASSERT_EQ(DecodeFrame(capture.LinkType(), &header, frame->data(), &d), DecodeResult::kOk);
    ASSERT_TRUE(IsSpeedTestSample(d));
    if (std::string(d.src.Text().c_str()) == kMonitorAddress) ++requests;
    if (std::string(d.src.Text().c_str()) == kFarHost) ++responses;
  }
  EXPECT_EQ(requests, 5);
  EXPECT_EQ(responses, 5);
}

}  // namespace
}  // namespace vantor::test
