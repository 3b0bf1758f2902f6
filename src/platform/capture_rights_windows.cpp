// Windows: Npcap decides who may capture; installed to allow administrators only, it refuses others.
#include "platform/capture_rights.h"

#include "platform/windows_api.h"

#include <pcap/pcap.h>

#include "platform/console_out.h"

namespace vantor::platform {
namespace {

bool RunsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool elevated =
      GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) && elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return elevated;
}

}  // namespace

bool NpcapForAdministratorsOnly() {
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS read = RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\npcap\\Parameters",
                                    L"AdminOnly", RRF_RT_REG_DWORD, nullptr, &value, &size);
  return read == ERROR_SUCCESS && value != 0;
}

bool RefusedForCaptureRights(int activationStatus, bool npcapForAdministratorsOnly, bool elevated) {
  if (activationStatus == PCAP_ERROR_PERM_DENIED) return true;
  return activationStatus == PCAP_ERROR_NO_SUCH_DEVICE && npcapForAdministratorsOnly && !elevated;
}

bool RefusedForCaptureRights(int activationStatus) {
  // The registry and the token are asked only for the one failure that needs them.
  if (activationStatus != PCAP_ERROR_NO_SUCH_DEVICE) return RefusedForCaptureRights(activationStatus, false, false);
  return RefusedForCaptureRights(activationStatus, NpcapForAdministratorsOnly(), RunsElevated());
}

const char* CaptureRightsHelp() {
  return "Live capture needs Npcap (https://npcap.com), installed so that it\n"
         "lets this user capture (not for administrators only). ";
}

const char* CaptureRightsNeeded(bool chinese) {
  return chinese ? "Npcap 只允许管理员抓包" : "Npcap lets only administrators capture";
}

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
