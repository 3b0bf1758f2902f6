// Npcap's wpcap.dll by its full path, with LoadLibraryExW searching only its own folder (for Packet.dll)
// and System32 for what it loads in turn: neither a copy beside the program nor another product's
// wpcap.dll is taken instead, and the search path of the lookup tools started later stays the system's.
#include "platform/capture_driver.h"

#include <windows.h>

#include <string>

#include "platform/console_out.h"
#include "platform/language.h"
#include "platform/pcap_functions_windows.h"

namespace vantor::platform {
namespace {

constexpr UINT kSystemFolderRoom = 512;
constexpr UINT kLongestSystemFolder = 480;
// Where a DLL loaded this way looks for the DLLs it needs: its own folder, then System32 alone.
constexpr DWORD kNpcapSearch = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

bool Failed(const char* call) {
  console::PrintErr("Error in %s: %lx\n", call, GetLastError());
  console::PrintErr("Couldn't load Npcap\n");
  return false;
}

}  // namespace

bool LoadCaptureDriver() {
  wchar_t system[kSystemFolderRoom] = {};
  const UINT length = GetSystemDirectoryW(system, kLongestSystemFolder);
  if (length == 0 || length >= kLongestSystemFolder) return Failed("GetSystemDirectory");
  const std::wstring folder = std::wstring(system, length) + L"\\Npcap";
  HMODULE wpcap = nullptr;
  // Packet.dll first, from the same folder, as wpcap.dll would find it there.
  if (LoadLibraryExW((folder + L"\\Packet.dll").c_str(), nullptr, kNpcapSearch) != nullptr &&
      (wpcap = LoadLibraryExW((folder + L"\\wpcap.dll").c_str(), nullptr, kNpcapSearch)) != nullptr) {
    const char* missing = nullptr;
    if (UseNpcap(wpcap, &missing)) return true;
    console::PrintErr("Npcap's wpcap.dll has no %s: install a newer Npcap from https://npcap.com\n", missing);
    return false;
  }
  if (LocaleIsSimplifiedChinese())
    console::PrintErr("没有找到 Npcap：在 Windows 上抓包需要它。请从 https://npcap.com 下载并安装 Npcap，"
                      "然后重新启动本程序\n");
  else
    console::PrintErr("Npcap is not installed: capturing on Windows needs it. Install Npcap from "
                      "https://npcap.com, then start the monitor again\n");
  return false;
}

bool CaptureHandsOverEachFrame() { return true; }

}  // namespace vantor::platform
