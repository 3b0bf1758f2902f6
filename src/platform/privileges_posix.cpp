// Root, or the capture capability, is needed only to open the capture; everything after it, reading
// untrusted packets and starting the location tools included, runs as an ordinary user without a single
// capability.
#include "platform/privileges.h"

#include <grp.h>
#include <pwd.h>
#include <sys/capability.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/console_out.h"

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

// Empties the bounding set, so that no program started later (a location tool, or anything it runs) can
// gain a capability from its file. Only a process holding CAP_SETPCAP may; one without it leaves the set.
bool ClearBoundingSet(std::string* error) {
  cap_t current = cap_get_proc();
  if (current == nullptr) {
    *error = Reason("cap_get_proc");
    return false;
  }
  cap_flag_value_t maySet = CAP_CLEAR;
  cap_get_flag(current, CAP_SETPCAP, CAP_EFFECTIVE, &maySet);
  cap_free(current);
  if (maySet != CAP_SET) return true;
  for (cap_value_t capability = 0; capability < static_cast<cap_value_t>(cap_max_bits()); ++capability) {
    if (cap_get_bound(capability) == 1 && cap_drop_bound(capability) != 0) {
      *error = Reason("cap_drop_bound");
      return false;
    }
  }
  return true;
}

// Empties the ambient, inheritable, permitted and effective sets, and checks that they are empty.
bool ClearCapabilities(std::string* error) {
  if (CAP_AMBIENT_SUPPORTED() && cap_reset_ambient() != 0) {
    *error = Reason("cap_reset_ambient");
    return false;
  }
  cap_t none = cap_init();
  if (none == nullptr) {
    *error = Reason("cap_init");
    return false;
  }
  bool cleared = cap_set_proc(none) == 0;
  if (!cleared) *error = Reason("cap_set_proc");
  cap_t left = cleared ? cap_get_proc() : nullptr;
  if (cleared && (left == nullptr || cap_compare(left, none) != 0)) {
    cleared = false;
    *error = "capabilities were left after clearing them";
  }
  for (cap_value_t capability = 0; cleared && CAP_AMBIENT_SUPPORTED() &&
                                   capability < static_cast<cap_value_t>(cap_max_bits());
       ++capability) {
    if (cap_get_ambient(capability) != 0) {
      cleared = false;
      *error = "ambient capabilities were left after clearing them";
    }
  }
  if (left != nullptr) cap_free(left);
  cap_free(none);
  return cleared;
}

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
  // The bounding set first, while root may still change it.
  if (!ClearBoundingSet(error)) return false;
  // Groups next: once the user id is gone, the groups can no longer be changed.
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
  // The change of user empties the permitted, effective and ambient sets but keeps the inheritable one.
  return ClearCapabilities(error);
}

bool GiveUpCapabilities(std::string* error) { return ClearBoundingSet(error) && ClearCapabilities(error); }

const char* WhyNoUserToBecome() { return nullptr; }

bool DropRootPrivileges(const std::string& userName) {
  std::string error;
  if (geteuid() != 0 && getuid() != 0) {
    // A player started without root, with the capture capability given to the program file.
    if (GiveUpCapabilities(&error)) return true;
    console::PrintErr("Cannot give up the capabilities: %s\n", error.c_str());
    return false;
  }
  UnprivilegedUser user;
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
