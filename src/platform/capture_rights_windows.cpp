// Windows: Npcap decides who may capture; installed to allow administrators only, it refuses others.
#include "platform/capture_rights.h"

#include "platform/console_out.h"

namespace vantor::platform {

const char* CaptureRightsHelp() {
  return "Live capture needs Npcap (https://npcap.com), and a user Npcap\n"
         "lets capture. ";
}

const char* CaptureRightsNeeded() { return "Npcap lets only administrators capture"; }

void ExplainMissingCaptureRights(const char* program, bool chinese) {
  if (chinese) {
    console::PrintErr("这台电脑上的 Npcap 只允许管理员抓包，所以打不开网卡。有两种办法：\n"
                      "  以管理员身份打开 Windows 终端或命令提示符，再运行  %s\n"
                      "  或者重新安装 Npcap，安装时不要勾选 \"Restrict Npcap driver's access to Administrators only\"\n",
                      program);
    return;
  }
  console::PrintErr("Npcap lets only administrators capture on this PC, so no adapter can be opened. Either:\n"
                    "  open Windows Terminal or cmd as administrator and run  %s\n"
                    "  or install Npcap again without \"Restrict Npcap driver's access to Administrators only\"\n",
                    program);
}

}  // namespace vantor::platform
