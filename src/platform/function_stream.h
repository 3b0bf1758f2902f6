// C streams for a library that writes only to streams: one whose writes go straight to a function (where
// the system has such streams), or one on a file with a buffer of the caller's size.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>

namespace vantor::platform {

// What the stream calls with each write: the bytes taken, or -1 to refuse them.
using TakeWrittenBytes = ssize_t (*)(void* context, const char* data, size_t size);

// Whether StreamWritingTo makes streams here: glibc's cookie streams; the Windows C run time has none.
#ifdef _WIN32
inline constexpr bool kStreamsWriteToFunctions = false;
#else
inline constexpr bool kStreamsWriteToFunctions = true;
#endif

// An unbuffered stream for writing whose every write is take(context, ...); nullptr with errno set when
// the system has no such streams (Windows).
FILE* StreamWritingTo(void* context, TakeWrittenBytes take);

// A stream writing to a copy of the descriptor fd (fd itself stays the caller's), with a buffer of
// bufferBytes that reaches the file only when it is flushed or full. nullptr with errno set.
FILE* StreamOnFile(int fd, size_t bufferBytes);

// Sends whatever the stream still holds, and every later write to it, to the null device: a stream
// whose file has had its last bytes taken back closes without writing them again. False with errno.
bool StreamToNowhere(FILE* stream);

}  // namespace vantor::platform
