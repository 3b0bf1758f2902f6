// Root is needed only to open the capture; everything after it, reading untrusted packets and starting
// the location tools included, runs as an ordinary user.
#include "platform/privileges.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/console_out.h"

namespace vantor::platform {
namespace {

// A whole decimal id, nothing else; false for anything that is not one.
bool ReadId(const char* text, unsigned long* id) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (errno != 0 || *end != '\0' || value >= static_cast<unsigned long>(static_cast<uid_t>(-1))) return false;
  *id = value;
  return true;
}

std::string Reason(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

std::string NameOf(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : "";
}

}  // namespace

UserChoice ChooseUnprivilegedUser(const std::string& userName, const char* sudoUid, const char* sudoGid,
                                  UnprivilegedUser* user, std::string* error) {
  if (!userName.empty()) {
    const passwd* entry = getpwnam(userName.c_str());
    if (entry == nullptr) {
      *error = "no user named " + userName;
      return UserChoice::kError;
    }
    if (entry->pw_uid == 0) return UserChoice::kStayRoot;
    *user = UnprivilegedUser{entry->pw_uid, entry->pw_gid, userName};
    return UserChoice::kUser;
  }
  if (sudoUid == nullptr || sudoUid[0] == '\0') return UserChoice::kNone;
  unsigned long uid = 0;
  if (!ReadId(sudoUid, &uid)) {
    *error = std::string("SUDO_UID is not a user id: ") + sudoUid;
    return UserChoice::kError;
  }
  if (uid == 0) return UserChoice::kNone;
  unsigned long gid = 0;
  if (sudoGid != nullptr && sudoGid[0] != '\0') {
    if (!ReadId(sudoGid, &gid)) {
      *error = std::string("SUDO_GID is not a group id: ") + sudoGid;
      return UserChoice::kError;
    }
  } else {
    const passwd* entry = getpwuid(static_cast<uid_t>(uid));
    if (entry == nullptr) {
      *error = "SUDO_UID " + std::to_string(uid) + " has no SUDO_GID and no entry in the user database";
      return UserChoice::kError;
    }
    gid = entry->pw_gid;
  }
  *user = UnprivilegedUser{static_cast<uid_t>(uid), static_cast<gid_t>(gid), NameOf(static_cast<uid_t>(uid))};
  return UserChoice::kUser;
}

bool BecomeUser(const UnprivilegedUser& user, std::string* error) {
  // Groups first: once the user id is gone, the groups can no longer be changed.
  const int groupsSet = user.name.empty() ? setgroups(1, &user.gid) : initgroups(user.name.c_str(), user.gid);
  if (groupsSet != 0) {
    *error = Reason("setgroups");
    return false;
  }
  if (setresgid(user.gid, user.gid, user.gid) != 0) {
    *error = Reason("setgid");
    return false;
  }
  if (setresuid(user.uid, user.uid, user.uid) != 0) {
    *error = Reason("setuid");
    return false;
  }
  uid_t ruid = 0, euid = 0, suid = 0;
  gid_t rgid = 0, egid = 0, sgid = 0;
  if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0 || ruid != user.uid ||
      euid != user.uid || suid != user.uid || rgid != user.gid || egid != user.gid || sgid != user.gid) {
    *error = "the user and group ids did not all change";
    return false;
  }
  if (setuid(0) == 0 || seteuid(0) == 0) {
    *error = "root could be regained after the drop";
    return false;
  }
  return true;
}

bool DropRootPrivileges(const std::string& userName) {
  if (geteuid() != 0 && getuid() != 0) return true;
  UnprivilegedUser user;
  std::string error;
  switch (ChooseUnprivilegedUser(userName, std::getenv("SUDO_UID"), std::getenv("SUDO_GID"), &user, &error)) {
    case UserChoice::kNone:
      console::PrintErr("Running as root: no user to hand over to once the capture is open (start through "
                        "sudo, or name one with -Z USER)\n");
      return true;
    case UserChoice::kStayRoot:
      return true;
    case UserChoice::kError:
      console::PrintErr("Cannot give up root: %s\n", error.c_str());
      return false;
    case UserChoice::kUser:
      break;
  }
  if (!BecomeUser(user, &error)) {
    console::PrintErr("Cannot give up root to user %s (uid %u, gid %u): %s\n",
                      user.name.empty() ? "?" : user.name.c_str(), static_cast<unsigned>(user.uid),
                      static_cast<unsigned>(user.gid), error.c_str());
    return false;
  }
  return true;
}

}  // namespace vantor::platform
