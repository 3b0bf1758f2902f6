// Windows: the monitor runs as the player who started it; Npcap decides who may capture.
#include "platform/privileges.h"

namespace vantor::platform {

const char* WhyNoUserToBecome() {
  return "-Z has no meaning on Windows: there is no root to give up (Npcap decides who may capture)";
}

bool DropRootPrivileges(const std::string&) { return true; }

}  // namespace vantor::platform
