// Creation and removal of the live tests' namespaces and veth pairs, through `ip` without a shell.
#include "support/netns.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/command.h"

namespace vantor::test {
namespace {

constexpr const char* kNamePrefix = "vantor-";
constexpr int kIpLimitMs = 10000;

std::atomic<int> networksMade{0};

// Namespaces left by a test program that was killed before its teardown ran.
void RemoveStaleNamespaces() {
  DIR* dir = opendir("/run/netns");
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind(kNamePrefix, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + std::strlen(kNamePrefix), nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : stale) RunCommand({"ip", "netns", "delete", name}, kIpLimitMs);
}

}  // namespace

bool IsRoot() { return geteuid() == 0; }

LinkSpec StandardLink() {
  // Appended, not prepended: g++ 12 warns wrongly about a text put before a string.
  const auto withPrefix = [](const char* address) {
    std::string text(address);
    text += '/';
    text += std::to_string(kTestPrefixLength);
    return text;
  };
  LinkSpec spec;
  spec.monitorAddresses = {withPrefix(kMonitorAddress)};
  spec.farAddresses = {withPrefix(kFarHost), withPrefix(kSecondFarHost)};
  return spec;
}

TestNetwork::TestNetwork() {
  RemoveStaleNamespaces();
  const std::string base = kNamePrefix + std::to_string(getpid()) + "-" + std::to_string(networksMade.fetch_add(1));
  monitor_ = base + "-mon";
  far_ = base + "-far";
  ok_ = RunCommand({"ip", "netns", "add", monitor_}, kIpLimitMs).status == 0 &&
        RunCommand({"ip", "netns", "add", far_}, kIpLimitMs).status == 0;
  if (!ok_) lastError_ = "cannot create network namespaces " + monitor_ + " and " + far_;
}

TestNetwork::~TestNetwork() {
  // Deleting a namespace removes its interfaces, and a veth pair goes with either end.
  RunCommand({"ip", "netns", "delete", monitor_}, kIpLimitMs);
  RunCommand({"ip", "netns", "delete", far_}, kIpLimitMs);
}

bool TestNetwork::Ip(const std::string& ns, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ip", "-n", ns};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandResult result = RunCommand(argv, kIpLimitMs);
  if (result.status == 0) return true;
  lastError_ = "ip";
  for (size_t i = 1; i < argv.size(); ++i) lastError_ += " " + argv[i];
  lastError_ += " failed: " + result.output;
  return false;
}

bool TestNetwork::AddLink(const LinkSpec& spec) {
  if (!ok_) return false;
  if (!Ip(monitor_, {"link", "add", spec.monitorEnd, "type", "veth", "peer", "name", spec.farEnd, "netns", far_}))
    return false;
  for (const std::string& address : spec.monitorAddresses)
    if (!Ip(monitor_, {"address", "add", address, "dev", spec.monitorEnd})) return false;
  for (const std::string& address : spec.farAddresses)
    if (!Ip(far_, {"address", "add", address, "dev", spec.farEnd})) return false;
  return Ip(monitor_, {"link", "set", spec.monitorEnd, "up"}) && Ip(far_, {"link", "set", spec.farEnd, "up"});
}

bool TestNetwork::LoopbackUp() { return ok_ && Ip(monitor_, {"link", "set", "lo", "up"}); }

int RunInNamespace(const std::string& ns, const std::function<int()>& work) {
  int result = -1;
  std::thread worker([&] {
    const std::string path = "/run/netns/" + ns;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const bool entered = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    if (entered) result = work();
  });
  worker.join();
  return result;
}

}  // namespace vantor::test
