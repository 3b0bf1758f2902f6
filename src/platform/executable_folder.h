// The folder of the running program, for files that live beside it.
#pragma once

#include <climits>
#include <cstddef>

namespace vantor::platform {

// Room for any path the system hands this program, in UTF-8 with its ending. On Windows the program is
// long-path aware: 32,767 UTF-16 units, each at most three bytes in UTF-8 (a pair of units makes four),
// so a folder of Chinese names fits as well as one of Latin letters; MAX_PATH bytes would not.
#if defined(_WIN32)
inline constexpr size_t kPathTextSize = 3 * 32767 + 1;
#else
inline constexpr size_t kPathTextSize = PATH_MAX;
#endif

// Writes the folder of the running executable, with its trailing '/', into out (outSize bytes) and
// returns out. Empty when the executable cannot be found or its folder does not fit: a cut folder
// name would name some other folder.
char* ExecutableFolder(char* out, size_t outSize);

}  // namespace vantor::platform
