// Network namespaces for live tests: a monitor namespace and a far namespace joined by veth pairs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vantor::test {

// The monitor's own address and the far hosts of the standard link. The far hosts differ from the
// local address before its last three characters, so the monitor treats them as remote.
inline constexpr const char* kMonitorAddress = "198.18.7.1";
inline constexpr const char* kFarHost = "198.19.0.2";
inline constexpr const char* kSecondFarHost = "198.19.0.3";
// 198.18.0.0/15 holds both sides, so the far hosts are on-link for the monitor and no router is needed.
inline constexpr int kTestPrefixLength = 15;

bool IsRoot();

// Call first in a test that builds namespaces or captures: skips it with the reason when not root.
#define VANTOR_SKIP_UNLESS_ROOT()                                                             \
  do {                                                                                        \
    if (!::vantor::test::IsRoot())                                                            \
      GTEST_SKIP() << "needs root: creates network namespaces, veth pairs and live captures"; \
  } while (0)

// One veth pair. Addresses are "address/prefix" texts, added in order (so the first listed is the
// interface's first address); IPv4 or IPv6.
struct LinkSpec {
  std::string monitorEnd = "mon0";
  std::string farEnd = "far0";
  std::vector<std::string> monitorAddresses;
  std::vector<std::string> farAddresses;
};

// The standard link: mon0 with 198.18.7.1/15, far0 with 198.19.0.2/15 and 198.19.0.3/15.
LinkSpec StandardLink();

// Two fresh, uniquely named namespaces, deleted (with every interface in them) when this ends.
// Loopback of the monitor namespace starts down and without address, so it is not an adapter the
// monitor can choose; LoopbackUp adds it as one (127.0.0.1, link type 1).
class TestNetwork {
 public:
  TestNetwork();
  ~TestNetwork();
  TestNetwork(const TestNetwork&) = delete;
  TestNetwork& operator=(const TestNetwork&) = delete;

  // False when the namespaces could not be made; LastError says why.
  bool ok() const { return ok_; }
  const std::string& LastError() const { return lastError_; }

  const std::string& MonitorNamespace() const { return monitor_; }
  const std::string& FarNamespace() const { return far_; }

  // Creates the pair, sets the addresses and brings both ends up.
  bool AddLink(const LinkSpec& spec);
  bool AddStandardLink() { return AddLink(StandardLink()); }
  bool LoopbackUp();

  // Runs `ip -n <namespace> args...` and records its output on failure.
  bool Ip(const std::string& ns, const std::vector<std::string>& args);

 private:
  bool ok_ = false;
  std::string monitor_;
  std::string far_;
  std::string lastError_;
};

// Runs work on a short-lived thread that has entered the named namespace, and returns its result.
// Sockets made there stay in that namespace; the calling thread's namespace is never changed.
int RunInNamespace(const std::string& ns, const std::function<int()>& work);

}  // namespace vantor::test
