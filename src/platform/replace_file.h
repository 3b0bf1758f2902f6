// Putting a whole file in place at once: a reader finds the old text or the new one, never half of it.
#pragma once

#include <string>
#include <string_view>

#ifdef _WIN32
// <windows.h> gives the name to a function of its own through a macro. Read here first, its macro is
// taken back for good, wherever else it is included (libpcap's headers bring it in too).
#include <windows.h>
#undef ReplaceFile
#endif

namespace vantor::platform {

// Writes text to a new file beside path and renames it over path. A symbolic link, a FIFO or anything
// else that is not a regular file at path is refused, so the text never goes through a name someone else
// set up, and so is a file another user left in a shared folder (LeftByAnotherUser). The new file is
// made as any other the monitor writes: 0666 less the umask. False with the reason in *error; nothing is
// left behind on a failure.
bool ReplaceFile(const std::string& path, std::string_view text, std::string* error);

}  // namespace vantor::platform
