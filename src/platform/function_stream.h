// A C stream whose writes go straight to a function, for a library that writes only to streams.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>

namespace vantor::platform {

// What the stream calls with each write: the bytes taken, or -1 to refuse them.
using TakeWrittenBytes = ssize_t (*)(void* context, const char* data, size_t size);

// An unbuffered stream for writing whose every write is take(context, ...); nullptr with errno set when
// the system has no such streams (Windows).
FILE* StreamWritingTo(void* context, TakeWrittenBytes take);

}  // namespace vantor::platform
