// Calendar times through the C library's thread-safe calls on POSIX. On Windows UTC is reckoned here:
// the C run time's gmtime_s and _mkgmtime know only 1970 to 3000, and an event file may hold any year.
#include "platform/calendar.h"

#ifdef _WIN32
#include <chrono>
#include <cstdint>
#endif

namespace vantor::platform {

#ifdef _WIN32
namespace {

constexpr int64_t kSecondsPerDay = 86'400;

int64_t FloorDivide(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

bool UtcCalendar(time_t seconds, tm* broken) {
  using namespace std::chrono;
  const int64_t dayNumber = FloorDivide(seconds, kSecondsPerDay);
  const int64_t inDay = seconds - dayNumber * kSecondsPerDay;
  const sys_days day{days{dayNumber}};
  const year_month_day date{day};
  if (!date.ok()) return false;
  *broken = tm{};
  broken->tm_year = static_cast<int>(date.year()) - 1900;
  broken->tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  broken->tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  broken->tm_hour = static_cast<int>(inDay / 3600);
  broken->tm_min = static_cast<int>(inDay / 60 % 60);
  broken->tm_sec = static_cast<int>(inDay % 60);
  broken->tm_wday = static_cast<int>(weekday{day}.c_encoding());
  broken->tm_yday = static_cast<int>((day - sys_days{date.year() / January / 1}).count());
  return true;
}

bool LocalCalendar(time_t seconds, tm* broken) { return localtime_s(broken, &seconds) == 0; }

time_t SecondsOfUtcCalendar(tm* broken) {
  using namespace std::chrono;
  // Fields outside their ranges count as they say, as with timegm: month 12 is January of the next year.
  const int64_t months = static_cast<int64_t>(broken->tm_year) * 12 + broken->tm_mon;
  const int64_t yearNumber = FloorDivide(months, 12) + 1900;
  const unsigned monthNumber = static_cast<unsigned>(months - FloorDivide(months, 12) * 12) + 1;
  const sys_days first{year{static_cast<int>(yearNumber)} / month{monthNumber} / 1};
  const int64_t dayNumber = first.time_since_epoch().count() + broken->tm_mday - 1;
  return static_cast<time_t>(dayNumber * kSecondsPerDay + static_cast<int64_t>(broken->tm_hour) * 3600 +
                             static_cast<int64_t>(broken->tm_min) * 60 + broken->tm_sec);
}

#else

bool UtcCalendar(time_t seconds, tm* broken) { return gmtime_r(&seconds, broken) != nullptr; }

bool LocalCalendar(time_t seconds, tm* broken) { return localtime_r(&seconds, broken) != nullptr; }

time_t SecondsOfUtcCalendar(tm* broken) { return timegm(broken); }

#endif

}  // namespace vantor::platform
