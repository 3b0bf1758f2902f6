// Opening a file the monitor writes its findings to, and writing to it whole.
#pragma once

#include <cstddef>

namespace vantor::platform {

// Opens path for appending (O_APPEND, close-on-exec), creating it when absent; *created tells whether this
// call made it. In a folder others can write to, a link or a FIFO at the name would send the text elsewhere
// or stop the monitor for good, so a symbolic link or anything else that is not a regular file is refused
// without waiting. Returns the descriptor, or -1 with *why saying the reason.
int OpenForAppending(const char* path, bool* created, const char** why);

// Opens path for writing from its start (close-on-exec): a new file, or an existing regular one emptied.
// Refuses what OpenForAppending refuses, for the same reasons. Returns the descriptor, or -1 with *why.
int OpenForReplacing(const char* path, const char** why);

// Writes all of data, carrying on after interruptions and short writes. False on an error (errno says it).
bool WriteAll(int fd, const char* data, size_t size);

}  // namespace vantor::platform
