// The system's folders for the program's data, the machine's and the player's own, each ending in '/'.
#pragma once

#include <string>

namespace vantor::platform {

// The machine's: /var/lib/vantoropponent/, or %ProgramData%\VantorOpponent\ on Windows.
std::string MachineDataFolder();

// The player's own: ${XDG_DATA_HOME:-~/.local/share}/vantoropponent/ (a relative XDG_DATA_HOME is
// ignored, as the XDG rules say), or %LOCALAPPDATA%\VantorOpponent\ on Windows; empty when the
// variables it comes from are not set.
std::string UserDataFolder();

// path as a folder: ending in '/' (one added unless it ends in one; on Windows a '\' counts too);
// empty stays empty.
std::string AsFolder(std::string path);

// Whether this process may read the file at path (UTF-8).
bool IsReadable(const std::string& path);

}  // namespace vantor::platform
