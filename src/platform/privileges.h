// Giving up root and every capability once the capture is open, as tcpdump's -Z does.
#pragma once

#include <sys/types.h>

#include <string>

namespace vantor::platform {

// Why -Z cannot be asked for on this system (Windows has no root to give up), or nullptr where it can.
const char* WhyNoUserToBecome();

#ifndef _WIN32
// The account the monitor runs as once the capture is open.
struct UnprivilegedUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;  // its name in the user database; empty when it has none there
};

enum class UserChoice {
  kUser,   // drop to the user
  kNone,   // nobody to drop to: stay as we are
  kStayRoot,  // -Z root: the player keeps root knowingly
  kError,  // a named user that does not exist, or sudo's variables do not read as ids
};

// Whom to become: the user named with -Z (userName not empty), else the one sudo ran us for (sudoUid and
// sudoGid are SUDO_UID and SUDO_GID, nullptr when not set), else nobody. Root itself is never a user to
// drop to: -Z root keeps root on purpose, sudo from root has nobody to go back to.
UserChoice ChooseUnprivilegedUser(const std::string& userName, const char* sudoUid, const char* sudoGid,
                                  UnprivilegedUser* user, std::string* error);

// Becomes the user for good: empties the capability bounding set, sets the supplementary groups, then the
// group and user ids (real, effective and saved), checks every id took and that root cannot be regained,
// and leaves no capability in any set. False with the reason when any step fails; the process may then be
// half-way and must not go on. Capabilities belong to a thread: call it before any other thread starts.
bool BecomeUser(const UnprivilegedUser& user, std::string* error);

// Gives up every capability the calling thread holds: ambient, inheritable, permitted and effective, and
// the bounding set when the thread may change it (CAP_SETPCAP). False with the reason when one is left.
bool GiveUpCapabilities(std::string* error);

#endif

// Start-up's one call, right after the capture (or capture file) is open and before any thread starts.
// Root drops to the chosen user, or, with nobody to drop to, says once on standard error that it stays
// root (not with -Z root) and keeps its capabilities. Anyone else gives up the capabilities it holds (the
// capture capability given to the program file). False when the drop failed (the reason is printed): the
// caller must end.
bool DropRootPrivileges(const std::string& userName);

}  // namespace vantor::platform
