// Linux: live capture needs CAP_NET_RAW, from root (sudo) or given to the program once.
#include "platform/capture_rights.h"

#include <pcap/pcap.h>

#include "platform/console_out.h"

namespace vantor::platform {

bool RefusedForCaptureRights(int activationStatus) { return activationStatus == PCAP_ERROR_PERM_DENIED; }

const char* CaptureRightsHelp() {
  return "Live capture needs root (sudo) or the CAP_NET_RAW capability given to\n"
         "the program once (sudo bash scripts/setcap.sh). ";
}

const char* CaptureRightsNeeded(bool chinese) {
  return chinese ? "需要 root 或 CAP_NET_RAW" : "needs root or CAP_NET_RAW";
}

void ExplainMissingCaptureRights(const char* program, bool chinese) {
  if (chinese) {
    console::PrintErr("抓包需要 CAP_NET_RAW 权限，当前用户没有这个权限，所以打不开网卡。有两种办法：\n"
                      "  用 sudo 运行本程序：  sudo %s\n"
                      "  或者执行一次 sudo bash scripts/setcap.sh 给程序授予这个权限，之后直接运行即可\n",
                      program);
    return;
  }
  console::PrintErr("Capturing needs the CAP_NET_RAW capability, which this user does not have, so no adapter can be "
                    "opened. Either:\n"
                    "  start the monitor through sudo:  sudo %s\n"
                    "  or give the program the capability once with  sudo bash scripts/setcap.sh  and run it as "
                    "yourself\n",
                    program);
}

}  // namespace vantor::platform
