// The monitor started as root in a test namespace gives up root and every capability once the capture is
// open, and still sees the traffic; with nobody to become it says so; a user that does not exist ends it.
// Given the capture capability instead, it gives that up too. A capture file is read only after the drop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "support/capture_file.h"
#include "support/command.h"
#include "support/frame_injector.h"
#include "support/frames.h"
#include "support/monitor_process.h"
#include "support/netns.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

constexpr int kWaitMs = 8000;
const std::string kStaysRoot =
    "Running as root: no user to hand over to once the capture is open (start through sudo, or name one with "
    "-Z USER)\n";

// "real effective saved filesystem" ids of a process, from its Uid: or Gid: status line.
std::string IdsOf(pid_t pid, const std::string& line) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string text;
  while (std::getline(status, text))
    if (text.rfind(line + ":", 0) == 0) return text.substr(line.size() + 2);
  return "";
}

// Every capability set of every thread of a process that holds a capability ("thread 12 CapPrm
// 0000000000002000\n" each); empty when none does. The bounding set counts only with bounding.
std::string CapabilitiesHeld(pid_t pid, bool bounding) {
  std::string held;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      const bool counted = line.rfind("CapInh:", 0) == 0 || line.rfind("CapPrm:", 0) == 0 ||
                           line.rfind("CapEff:", 0) == 0 || line.rfind("CapAmb:", 0) == 0 ||
                           (bounding && line.rfind("CapBnd:", 0) == 0);
      if (counted && line.find("0000000000000000") == std::string::npos)
        held += "thread " + task.path().filename().string() + " " + line + "\n";
    }
  }
  return error ? "cannot read " + tasks : held;
}

class PrivilegeDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTOR_SKIP_UNLESS_ROOT();
    net_.emplace();
    ASSERT_TRUE(net_->ok()) << net_->LastError();
    ASSERT_TRUE(net_->AddStandardLink()) << net_->LastError();
  }

  MonitorOptions Options(std::vector<std::string> args, std::vector<std::string> env) {
    MonitorOptions options;
    options.netns = net_->MonitorNamespace();
    options.workDir = dir_.path();
    options.args = std::move(args);
    options.extraEnv = std::move(env);
    options.keepRoot = false;
    return options;
  }

  // A speed-test request to a server the monitor does not know: it learns it and says so.
  void SendSpeedTestRequest() {
    FrameInjector injector(net_->FarNamespace(), "far0");
    ASSERT_TRUE(injector.ok());
    FrameSpec spec;
    spec.src = kMonitorAddress;
    spec.srcPort = 40002;
    spec.dst = kFarHost;
    spec.dstPort = 5521;
    spec.payload = traffic::SpeedTestMessage(1);
    ASSERT_TRUE(injector.SendUdp(spec));
  }

  std::optional<TestNetwork> net_;
  TempDir dir_;
};

TEST_F(PrivilegeDropTest, BecomesTheSudoUserOrTheNamedOneAndStillCaptures) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {"started through sudo", {}, {"SUDO_UID=65534", "SUDO_GID=65534"}},
      {"-Z nobody", {"-Z", "nobody"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MonitorProcess monitor(Options(c.args, c.env));
    ASSERT_TRUE(monitor.WaitForOutput("/////", kWaitMs)) << monitor.Output() << monitor.Errors();
    EXPECT_EQ(IdsOf(monitor.pid(), "Uid"), "65534\t65534\t65534\t65534");
    EXPECT_EQ(IdsOf(monitor.pid(), "Gid"), "65534\t65534\t65534\t65534");
    EXPECT_EQ(CapabilitiesHeld(monitor.pid(), true), "");
    SendSpeedTestRequest();
    EXPECT_TRUE(monitor.WaitForOutput("\nFound a new 41 speed server[198.19.0.2]", kWaitMs)) << monitor.Output();
    EXPECT_EQ(monitor.Errors(), "");
  }
}

// The unprivileged way: a copy of the program given the capture capability (setcap cap_net_raw=eip), run
// by an ordinary user. It needs the capability to open the capture and none after that.
TEST_F(PrivilegeDropTest, AProgramGivenTheCaptureCapabilityGivesItUpOnceListening) {
  // Beside the build, not in /tmp: the folder's file system must keep file capabilities.
  TempDir folder(std::filesystem::path(VANTOR_BINARY).parent_path().string());
  ASSERT_FALSE(folder.path().empty());
  const std::string program = folder.path() + "/VantorOpponent";
  std::filesystem::copy_file(VANTOR_BINARY, program);
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const CommandResult setcap = RunCommand({"setcap", "cap_net_raw=eip", program});
  ASSERT_TRUE(setcap.started) << "setcap is missing (libcap2-bin)";
  if (setcap.status != 0 && getxattr(program.c_str(), "security.capability", nullptr, 0) < 0 && errno == ENOTSUP)
    GTEST_SKIP() << "the build folder's file system keeps no file capabilities";
  ASSERT_EQ(setcap.status, 0) << setcap.output;

  MonitorOptions options = Options({"--reuid=65534", "--regid=65534", "--clear-groups", program}, {});
  options.binary = "setpriv";
  options.colourAlways = false;  // the arguments above are setpriv's
  MonitorProcess monitor(options);
  ASSERT_TRUE(monitor.WaitForOutput("/////", kWaitMs)) << monitor.Output() << monitor.Errors();
  EXPECT_EQ(IdsOf(monitor.pid(), "Uid"), "65534\t65534\t65534\t65534");
  // The bounding set stays: changing it takes a capability the program was not given.
  EXPECT_EQ(CapabilitiesHeld(monitor.pid(), false), "");
  SendSpeedTestRequest();
  EXPECT_TRUE(monitor.WaitForOutput("\nFound a new 41 speed server[198.19.0.2]", kWaitMs)) << monitor.Output();
  EXPECT_EQ(monitor.Errors(), "");
}

TEST_F(PrivilegeDropTest, WithNobodyToBecomeItStaysRootAndSaysSoOnce) {
  MonitorProcess monitor(Options({}, {}));
  ASSERT_TRUE(monitor.WaitForOutput("/////", kWaitMs)) << monitor.Output() << monitor.Errors();
  EXPECT_EQ(IdsOf(monitor.pid(), "Uid"), "0\t0\t0\t0");
  SendSpeedTestRequest();
  EXPECT_TRUE(monitor.WaitForOutput("\nFound a new 41 speed server[198.19.0.2]", kWaitMs)) << monitor.Output();
  EXPECT_EQ(monitor.Errors(), kStaysRoot);
}

TEST_F(PrivilegeDropTest, AUserThatDoesNotExistEndsIt) {
  MonitorProcess monitor(Options({"-Z", "no-such-user-for-vantor"}, {}));
  EXPECT_TRUE(monitor.WaitForErrors("Cannot give up root: no user named no-such-user-for-vantor\n", kWaitMs))
      << monitor.Errors();
  EXPECT_TRUE(monitor.WaitForOutput("Press any key to continue . . . ", kWaitMs)) << monitor.Output();
  EXPECT_EQ(monitor.Output().find("Listening on"), std::string::npos) << monitor.Output();
  monitor.SendInput("k");
  EXPECT_EQ(monitor.WaitForExit(kWaitMs), 255);
}

// The monitor run by an ordinary user, without the capture capability (setpriv leaves none once the user
// ids are no longer root's).
MonitorOptions AsPlayerWithoutCapability(MonitorOptions options, std::vector<std::string> args) {
  options.binary = "setpriv";
  options.colourAlways = false;
  options.keepRoot = false;
  options.args = {"--reuid=65534", "--regid=65534", "--clear-groups", VANTOR_BINARY};
  options.args.insert(options.args.end(), args.begin(), args.end());
  return options;
}

std::string MissingCapability(bool chinese) {
  const std::string program = VANTOR_BINARY;
  if (chinese)
    return "抓包需要 CAP_NET_RAW 权限，当前用户没有这个权限，所以打不开网卡。有两种办法：\n"
           "  用 sudo 运行本程序：  sudo " + program + "\n"
           "  或者执行一次 sudo bash scripts/setcap.sh 给程序授予这个权限，之后直接运行即可\n";
  return "Capturing needs the CAP_NET_RAW capability, which this user does not have, so no adapter can be "
         "opened. Either:\n"
         "  start the monitor through sudo:  sudo " + program + "\n"
         "  or give the program the capability once with  sudo bash scripts/setcap.sh  and run it as yourself\n";
}

// A first run as an ordinary user: the player hears, in their language, what is missing and the two ways
// to get it, then, as -D tells it, why each adapter cannot be used, and the program goes on as always: the
// pause, status 0.
TEST_F(PrivilegeDropTest, WithoutTheCaptureCapabilityItSaysWhyAndHowToGetIt) {
  for (const bool chinese : {false, true}) {
    SCOPED_TRACE(chinese ? "Chinese" : "English");
    MonitorOptions options = AsPlayerWithoutCapability(Options({}, {}), {});
    options.lang = chinese ? "zh_CN.UTF-8" : "en_US.UTF-8";
    MonitorProcess monitor(options);
    ASSERT_TRUE(monitor.WaitForOutput("\nPress any key to continue . . . ", kWaitMs)) << monitor.Output() << monitor.Errors();
    const std::string out = monitor.Output();
    EXPECT_NE(out.find(chinese ? "\n没有找到网卡，只能退出程序\n没有可以使用的网卡：\n" : "\n没有找到网卡，只能退出程序\nNo adapter can be used:\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(chinese ? "\n  mon0: 没有在它上面抓包的权限（需要 root 或 CAP_NET_RAW）\n"
                               : "\n  mon0: no permission to capture on it (needs root or CAP_NET_RAW)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(chinese ? "\n  any: 没有IPv4地址\n" : "\n  any: no IPv4 address\n"), std::string::npos) << out;
    monitor.CloseInput();
    EXPECT_EQ(monitor.WaitForExit(kWaitMs), 0);
    EXPECT_EQ(monitor.Errors(), MissingCapability(chinese));
    EXPECT_EQ(monitor.Output().find(" 1:  "), std::string::npos) << monitor.Output();
  }
}

// -D as an ordinary user: every adapter it sees, with why it cannot be used, and status 1.
TEST_F(PrivilegeDropTest, ListingAsAnOrdinaryUserTellsWhyEachAdapterCannotBeUsed) {
  MonitorProcess monitor(AsPlayerWithoutCapability(Options({}, {}), {"-D"}));
  ASSERT_EQ(monitor.WaitForExit(kWaitMs), 1) << monitor.Output() << monitor.Errors();
  const std::string out = monitor.Output();
  EXPECT_EQ(out.rfind("没有找到网卡，只能退出程序\nNo adapter can be used:\n", 0), 0u) << out;
  EXPECT_NE(out.find("\n  mon0: no permission to capture on it (needs root or CAP_NET_RAW)\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("\n  any: no IPv4 address\n"), std::string::npos) << out;
  EXPECT_EQ(monitor.Errors(), MissingCapability(false));
}

// A capture file analysed by a monitor started as root: opened as root, read only as the user.
class ReplayPrivilegeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTOR_SKIP_UNLESS_ROOT();
    // A speed-test request from the player's machine: the local address is inferred from it.
    FrameSpec spec = UdpDatagram(kMonitorAddress, 40002, kFarHost, 5521, traffic::SpeedTestMessage(1));
    spec.linkType = kDltRaw;
    std::string error;
    ASSERT_TRUE(WritePcapFile(capture_, kDltRaw, {{1'700'000'000'000'000, BuildUdpFrame(spec)}}, &error)) << error;
  }

  MonitorOptions AsNobody(std::vector<std::string> args) const {
    MonitorOptions options;
    options.workDir = dir_.path();
    options.args = {"-Z", "nobody"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.keepRoot = false;
    return options;
  }

  TempDir dir_;  // only root may enter it
  const std::string capture_ = FileIn(dir_, "a.pcap");
};

// True once the process waits in a read of a pipe, at most limitMs.
bool WaitForPipeRead(pid_t pid, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    if (where.find("pipe_read") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST_F(ReplayPrivilegeTest, AFileOnlyRootMayReadIsOpenedAsRootAndAnalysedAsTheUser) {
  ASSERT_EQ(chmod(capture_.c_str(), 0600), 0);
  MonitorProcess monitor(AsNobody({"-r", capture_}));
  ASSERT_EQ(monitor.WaitForExit(kWaitMs), 0) << monitor.Output() << monitor.Errors();
  // Both passes: the local address inferred, then the analysis.
  EXPECT_NE(monitor.Output().find("Local addresses inferred from the capture: 198.18.7.1\n"), std::string::npos)
      << monitor.Output();
  EXPECT_NE(monitor.Output().find("\nFound a new 41 speed server[198.19.0.2]"), std::string::npos)
      << monitor.Output();
  // Standard error holds the analysis's findings and nothing else: no refusal to read the file.
  EXPECT_EQ(monitor.Errors(), "Analysed " + capture_ + ": 1 frames read, 1 game datagrams, 0 matches found, 0 logged, "
                              "0 not logged\n");
}

// A pipe shows when the file is first read: the monitor waits in that read until the test writes.
TEST_F(ReplayPrivilegeTest, TheFirstReadOfTheFileComesAfterTheDrop) {
  const std::string pipe = FileIn(dir_, "a.fifo");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int writer = open(pipe.c_str(), O_RDWR | O_CLOEXEC);  // the monitor's open then does not wait
  ASSERT_GE(writer, 0);
  MonitorProcess monitor(AsNobody({"--local", kMonitorAddress, "-r", pipe}));
  const bool reading = WaitForPipeRead(monitor.pid(), kWaitMs);
  const std::string uid = IdsOf(monitor.pid(), "Uid");
  const std::string file = ReadWholeFile(capture_);
  EXPECT_EQ(write(writer, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  close(writer);
  ASSERT_TRUE(reading) << "the monitor never read the pipe: " << monitor.Output() << monitor.Errors();
  EXPECT_EQ(uid, "65534\t65534\t65534\t65534");
  EXPECT_EQ(monitor.WaitForExit(kWaitMs), 0) << monitor.Output() << monitor.Errors();
  EXPECT_NE(monitor.Output().find("\nFound a new 41 speed server[198.19.0.2]"), std::string::npos)
      << monitor.Output();

  // Without --local the addresses would be inferred in a first pass, and a pipe has only one.
  const int again = open(pipe.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(again, 0);
  MonitorProcess inferring(AsNobody({"-r", pipe}));
  EXPECT_EQ(inferring.WaitForExit(kWaitMs), 2);
  EXPECT_EQ(inferring.Errors(), "The capture file " + pipe +
                                    " is a pipe and can be read only once; name the local addresses with --local\n");
  close(again);
}

// --report reads event files other players sent: started as root it becomes the user first (-Z, as -r
// does), and a program given the capture capability gives it up, before the first event is read; the
// page is then written as that user. A pipe as the event file holds the monitor in its first read.
TEST(ReportPrivilegeTest, EventFilesAreReadAndThePageWrittenAsTheUserWithNoCapability) {
  VANTOR_SKIP_UNLESS_ROOT();
  // Beside the build, not in /tmp: the folder's file system must keep file capabilities.
  TempDir dir(std::filesystem::path(VANTOR_BINARY).parent_path().string());
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string withCapability = dir.path() + "/VantorOpponent";
  std::filesystem::copy_file(VANTOR_BINARY, withCapability);
  ASSERT_EQ(chmod(withCapability.c_str(), 0755), 0);
  const CommandResult setcap = RunCommand({"setcap", "cap_net_raw=eip", withCapability});
  const bool capabilityKept = setcap.started && setcap.status == 0;

  struct Case {
    const char* what;
    std::string binary;
    std::vector<std::string> before;  // arguments before the report's own
  };
  const Case cases[] = {
      {"root with -Z nobody", VANTOR_BINARY, {"-Z", "nobody"}},
      {"a user running a program given the capability", "setpriv",
       {"--reuid=65534", "--regid=65534", "--clear-groups", withCapability}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.binary == "setpriv" && !capabilityKept) continue;  // no file capabilities on this file system
    const std::string events = dir.path() + "/evening.fifo";
    const std::string page = dir.path() + "/evening.html";
    ASSERT_EQ(mkfifo(events.c_str(), 0666), 0);
    const int writer = open(events.c_str(), O_RDWR | O_CLOEXEC);  // the monitor's open then does not wait
    ASSERT_GE(writer, 0);
    MonitorOptions options;
    options.binary = c.binary;
    options.workDir = dir.path();
    options.args = c.before;
    for (const char* word : {"--report", page.c_str(), events.c_str()}) options.args.push_back(word);
    options.keepRoot = false;
    options.colourAlways = false;
    MonitorProcess monitor(options);
    const bool reading = WaitForPipeRead(monitor.pid(), kWaitMs);
    const std::string uid = IdsOf(monitor.pid(), "Uid");
    const std::string capabilities = CapabilitiesHeld(monitor.pid(), false);
    const std::string line = R"({"type":"speed_server_found","schema":1,"time":"2026-12-13T08:00:00.000000Z"})" "\n";
    EXPECT_EQ(write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(writer);
    ASSERT_TRUE(reading) << "the monitor never read the pipe: " << monitor.Output() << monitor.Errors();
    EXPECT_EQ(uid, "65534\t65534\t65534\t65534");
    EXPECT_EQ(capabilities, "");
    EXPECT_EQ(monitor.WaitForExit(kWaitMs), 0) << monitor.Output() << monitor.Errors();
    struct stat written {};
    ASSERT_EQ(stat(page.c_str(), &written), 0);
    EXPECT_EQ(written.st_uid, 65534u);
    std::filesystem::remove(events);
    std::filesystem::remove(page);
  }
}

}  // namespace
}  // namespace vantor::test
