// Seconds since the epoch to a calendar date and time and back, in UTC or the local time zone, safe
// from any thread.
#pragma once

#include <ctime>

namespace vantor::platform {

// The UTC calendar time of seconds into *broken; false when the system cannot tell it.
bool UtcCalendar(time_t seconds, tm* broken);

// The same in the local time zone.
bool LocalCalendar(time_t seconds, tm* broken);

// The seconds since the epoch of a UTC calendar time (the fields may lie outside their ranges, as for
// mktime); -1 when it cannot be told.
time_t SecondsOfUtcCalendar(tm* broken);

}  // namespace vantor::platform
