// Calendar times through the C library's thread-safe calls: the _r ones on POSIX, the _s ones on Windows.
#include "platform/calendar.h"

namespace vantor::platform {

#ifdef _WIN32

bool UtcCalendar(time_t seconds, tm* broken) { return gmtime_s(broken, &seconds) == 0; }

bool LocalCalendar(time_t seconds, tm* broken) { return localtime_s(broken, &seconds) == 0; }

time_t SecondsOfUtcCalendar(tm* broken) { return _mkgmtime(broken); }

#else

bool UtcCalendar(time_t seconds, tm* broken) { return gmtime_r(&seconds, broken) != nullptr; }

bool LocalCalendar(time_t seconds, tm* broken) { return localtime_r(&seconds, broken) != nullptr; }

time_t SecondsOfUtcCalendar(tm* broken) { return timegm(broken); }

#endif

}  // namespace vantor::platform
