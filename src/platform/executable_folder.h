// The folder of the running program, for files that live beside it.
#pragma once

#include <cstddef>

namespace vantor::platform {

// Writes the folder of the running executable, with its trailing '/', into out (outSize bytes) and
// returns out. Empty when the executable cannot be found or its folder does not fit: a cut folder
// name would name some other folder.
char* ExecutableFolder(char* out, size_t outSize);

}  // namespace vantor::platform
