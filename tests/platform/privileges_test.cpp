// Tests for giving up root: whom the monitor becomes, and that the drop takes (in forked children).
#include "platform/privileges.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "support/captured_output.h"

namespace vantor::platform {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

struct ChoiceCase {
  const char* what;
  std::string userName;
  const char* sudoUid;
  const char* sudoGid;
  UserChoice expected;
  uid_t uid;
  gid_t gid;
};

TEST(ChooseUnprivilegedUser, NamedUserThenSudoUserThenNobody) {
  const ChoiceCase cases[] = {
      {"-Z names a user", "nobody", nullptr, nullptr, UserChoice::kUser, kNobody, kNoGroup},
      {"-Z wins over sudo", "nobody", "1234", "1235", UserChoice::kUser, kNobody, kNoGroup},
      {"-Z names no user", "no-such-user-for-vantor", nullptr, nullptr, UserChoice::kError, 0, 0},
      {"-Z root keeps root", "root", "1234", "1235", UserChoice::kStayRoot, 0, 0},
      {"sudo ids", "", "1234", "1235", UserChoice::kUser, 1234, 1235},
      {"sudo uid of a known user without gid", "", "65534", nullptr, UserChoice::kUser, kNobody, kNoGroup},
      {"sudo uid of an unknown user without gid", "", "1234", nullptr, UserChoice::kError, 0, 0},
      {"sudo uid not a number", "", "12x", "1235", UserChoice::kError, 0, 0},
      {"sudo uid negative", "", "-1", "1235", UserChoice::kError, 0, 0},
      {"sudo uid out of range", "", "99999999999999999999", "1235", UserChoice::kError, 0, 0},
      {"sudo gid not a number", "", "1234", " 1235", UserChoice::kError, 0, 0},
      {"sudo from root", "", "0", "0", UserChoice::kNone, 0, 0},
      {"sudo uid empty", "", "", "1235", UserChoice::kNone, 0, 0},
      {"neither", "", nullptr, nullptr, UserChoice::kNone, 0, 0},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    UnprivilegedUser user;
    std::string error;
    EXPECT_EQ(ChooseUnprivilegedUser(c.userName, c.sudoUid, c.sudoGid, &user, &error), c.expected);
    if (c.expected == UserChoice::kUser) {
      EXPECT_EQ(user.uid, c.uid);
      EXPECT_EQ(user.gid, c.gid);
    }
    EXPECT_EQ(error.empty(), c.expected != UserChoice::kError) << error;
  }
}

TEST(ChooseUnprivilegedUser, KnowsTheNameOfASudoUser) {
  UnprivilegedUser user;
  std::string error;
  ASSERT_EQ(ChooseUnprivilegedUser("", "65534", "65534", &user, &error), UserChoice::kUser);
  EXPECT_EQ(user.name, "nobody");
  ASSERT_EQ(ChooseUnprivilegedUser("", "1234", "1235", &user, &error), UserChoice::kUser);
  EXPECT_EQ(user.name, "");
}

// Runs body in a forked child and returns its exit status (the child's checks decide it).
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool IsRoot() { return geteuid() == 0; }

TEST(BecomeUser, DropsEveryIdAndRootCannotBeRegained) {
  if (!IsRoot()) GTEST_SKIP() << "needs root: drops privileges in a child";
  const int status = InChild([] {
    std::string error;
    if (!BecomeUser(UnprivilegedUser{kNobody, kNoGroup, "nobody"}, &error)) return 10;
    uid_t r = 0, e = 0, s = 0;
    gid_t rg = 0, eg = 0, sg = 0;
    getresuid(&r, &e, &s);
    getresgid(&rg, &eg, &sg);
    if (r != kNobody || e != kNobody || s != kNobody) return 11;
    if (rg != kNoGroup || eg != kNoGroup || sg != kNoGroup) return 12;
    gid_t groups[64];
    const int count = getgroups(64, groups);
    for (int i = 0; i < count; ++i)
      if (groups[i] == 0) return 13;  // root's supplementary group must be gone
    if (setuid(0) == 0 || seteuid(0) == 0 || setgid(0) == 0) return 14;
    if (open("/etc/shadow", O_RDONLY) >= 0) return 15;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

// The value of one of this process's capability sets ("CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb")
// as /proc shows it.
std::string CapabilitySet(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(name + ":\t", 0) == 0) return line.substr(name.size() + 2);
  return "";
}

constexpr const char* kNoCapability = "0000000000000000";

// CAP_NET_RAW permitted, effective, inheritable and ambient, on top of the capabilities held (keepHeld) or
// alone, as a program given the capture capability starts. False when it cannot be set up.
bool HoldCaptureCapability(bool keepHeld) {
  cap_t capture = keepHeld ? cap_get_proc() : cap_init();
  const cap_value_t raw[] = {CAP_NET_RAW};
  bool held = capture != nullptr && cap_set_flag(capture, CAP_PERMITTED, 1, raw, CAP_SET) == 0 &&
              cap_set_flag(capture, CAP_EFFECTIVE, 1, raw, CAP_SET) == 0 &&
              cap_set_flag(capture, CAP_INHERITABLE, 1, raw, CAP_SET) == 0 && cap_set_proc(capture) == 0 &&
              cap_set_ambient(CAP_NET_RAW, CAP_SET) == 0;
  if (capture != nullptr) cap_free(capture);
  return held && CapabilitySet("CapAmb") == "0000000000002000";
}

// 0 when no set but the bounding one (and that too with wholeBoundingSet) holds a capability.
int CapabilitiesLeft(bool wholeBoundingSet) {
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
    if (CapabilitySet(set) != kNoCapability) return 20;
  if (wholeBoundingSet && CapabilitySet("CapBnd") != kNoCapability) return 21;
  return 0;
}

TEST(BecomeUser, LeavesNoCapabilityInAnySet) {
  if (!IsRoot()) GTEST_SKIP() << "needs root: drops privileges in a child";
  // Root with the capture capability inheritable and ambient: the change of user alone keeps the
  // inheritable set and the whole bounding set.
  const int status = InChild([] {
    if (!HoldCaptureCapability(true)) return 10;
    std::string error;
    if (!BecomeUser(UnprivilegedUser{kNobody, kNoGroup, "nobody"}, &error)) return 11;
    return CapabilitiesLeft(true);
  });
  EXPECT_EQ(status, 0);
}

TEST(DropRootPrivileges, AUserGivenTheCaptureCapabilityGivesItUp) {
  if (!IsRoot()) GTEST_SKIP() << "needs root: sets up a user with a capability in a child";
  std::string err;
  const int status = InChild([&] {
    // nobody, keeping the capture capability as a program file given it would.
    if (prctl(PR_SET_KEEPCAPS, 1) != 0 || setgroups(1, &kNoGroup) != 0 ||
        setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 || setresuid(kNobody, kNobody, kNobody) != 0)
      return 10;
    if (!HoldCaptureCapability(false)) return 11;
    test::CapturedOutput output;
    if (!DropRootPrivileges("")) return 12;
    if (output.Err() != "") return 13;
    // Without CAP_SETPCAP the bounding set cannot change.
    return CapabilitiesLeft(false);
  });
  EXPECT_EQ(status, 0);
}

TEST(BecomeUser, ReportsAFailedDrop) {
  if (!IsRoot()) GTEST_SKIP() << "needs root: drops privileges in a child";
  // Once nobody, a second drop to another user cannot take: that must be an error, not a quiet success.
  const int status = InChild([] {
    std::string error;
    if (!BecomeUser(UnprivilegedUser{kNobody, kNoGroup, "nobody"}, &error)) return 10;
    if (BecomeUser(UnprivilegedUser{1234, 1235, ""}, &error)) return 11;
    if (error.empty()) return 12;
    return getuid() == kNobody ? 0 : 13;
  });
  EXPECT_EQ(status, 0);
}

// Runs DropRootPrivileges in a child with the given sudo variables; the child exits with
// 0 dropped to nobody, 1 still root, 2 DropRootPrivileges said no; its standard error text goes to err.
int DropInChild(const std::string& userName, const char* sudoUid, const char* sudoGid, std::string* err) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  const int status = InChild([&] {
    close(pipeEnds[0]);
    test::CapturedOutput output;
    sudoUid != nullptr ? setenv("SUDO_UID", sudoUid, 1) : unsetenv("SUDO_UID");
    sudoGid != nullptr ? setenv("SUDO_GID", sudoGid, 1) : unsetenv("SUDO_GID");
    const bool dropped = DropRootPrivileges(userName);
    const std::string text = output.Err();
    if (write(pipeEnds[1], text.data(), text.size()) < 0) return 9;
    if (!dropped) return 2;
    return getuid() == kNobody && geteuid() == kNobody ? 0 : getuid() == 0 ? 1 : 3;
  });
  close(pipeEnds[1]);
  char buffer[1024];
  ssize_t n = 0;
  err->clear();
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) err->append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  return status;
}

TEST(DropRootPrivileges, ToTheNamedUserOrTheSudoUserOrStaysRootAndSaysSo) {
  if (!IsRoot()) GTEST_SKIP() << "needs root: drops privileges in a child";
  std::string err;
  EXPECT_EQ(DropInChild("nobody", nullptr, nullptr, &err), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(DropInChild("", "65534", "65534", &err), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(DropInChild("", nullptr, nullptr, &err), 1);
  EXPECT_EQ(err,
            "Running as root: no user to hand over to once the capture is open (start through sudo, or name one "
            "with -Z USER)\n");
  EXPECT_EQ(DropInChild("", "0", "0", &err), 1);
  EXPECT_NE(err, "");
  EXPECT_EQ(DropInChild("root", "65534", "65534", &err), 1);
  EXPECT_EQ(err, "");
}

TEST(DropRootPrivileges, AnUnknownUserIsAnErrorNotRoot) {
  if (!IsRoot()) GTEST_SKIP() << "needs root: drops privileges in a child";
  std::string err;
  EXPECT_EQ(DropInChild("no-such-user-for-vantor", nullptr, nullptr, &err), 2);
  EXPECT_EQ(err, "Cannot give up root: no user named no-such-user-for-vantor\n");
  EXPECT_EQ(DropInChild("", "not-a-uid", "1", &err), 2);
  EXPECT_EQ(err, "Cannot give up root: SUDO_UID is not a user id: not-a-uid\n");
}

}  // namespace
}  // namespace vantor::platform
