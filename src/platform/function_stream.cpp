// glibc's cookie streams; the Windows C run time has no such thing.
#include "platform/function_stream.h"

#include <cerrno>

namespace vantor::platform {

FILE* StreamWritingTo(void* context, TakeWrittenBytes take) {
#ifdef _WIN32
  (void)context;
  (void)take;
  errno = ENOSYS;
  return nullptr;
#else
  FILE* stream = fopencookie(context, "wb", cookie_io_functions_t{nullptr, take, nullptr, nullptr});
  if (stream != nullptr && setvbuf(stream, nullptr, _IONBF, 0) != 0) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
#endif
}

}  // namespace vantor::platform
