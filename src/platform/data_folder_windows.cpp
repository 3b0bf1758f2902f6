// The data folders of Windows: %ProgramData% for the machine, %LOCALAPPDATA% for the player.
#include "platform/data_folder.h"

#include <windows.h>
#include <io.h>

#include <string>

#include "platform/wide_text.h"

namespace vantor::platform {
namespace {

// %name%\VantorOpponent\, or empty when the variable is not set.
std::string ProgramFolderUnder(const wchar_t* name) {
  wchar_t value[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  std::string folder = Utf8Text(std::wstring_view(value, length));
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + "VantorOpponent\\";
}

}  // namespace

std::string MachineDataFolder() {
  const std::string folder = ProgramFolderUnder(L"ProgramData");
  return folder.empty() ? "C:\\ProgramData\\VantorOpponent\\" : folder;
}

std::string UserDataFolder() { return ProgramFolderUnder(L"LOCALAPPDATA"); }

bool IsReadable(const std::string& path) { return _waccess(WideText(path).c_str(), 4) == 0; }

}  // namespace vantor::platform
