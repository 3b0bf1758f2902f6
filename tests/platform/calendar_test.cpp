// UTC calendar times and back, the same on every system: leap days, centuries, before 1970, fields out of
// their ranges.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/calendar.h"

namespace vantor {
namespace {

std::string Text(const tm& broken) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d wday %d yday %d", broken.tm_year + 1900,
                broken.tm_mon + 1, broken.tm_mday, broken.tm_hour, broken.tm_min, broken.tm_sec, broken.tm_wday,
                broken.tm_yday);
  return text;
}

TEST(UtcCalendar, EachSecondHasItsDateAndTimeAndBack) {
  struct Case {
    time_t seconds;
    const char* text;
  };
  for (const Case& c : {Case{0, "1970-01-01 00:00:00 wday 4 yday 0"}, Case{-1, "1969-12-31 23:59:59 wday 3 yday 364"},
                        Case{951'782'400, "2000-02-29 00:00:00 wday 2 yday 59"},
                        Case{4'107'542'400, "2100-03-01 00:00:00 wday 1 yday 59"},
                        Case{-2'147'483'648, "1901-12-13 20:45:52 wday 5 yday 346"},
                        Case{2'147'483'647, "2038-01-19 03:14:07 wday 2 yday 18"},
                        Case{1'781'338'502, "2026-06-13 08:15:02 wday 6 yday 163"}}) {
    tm broken{};
    ASSERT_TRUE(platform::UtcCalendar(c.seconds, &broken)) << c.text;
    EXPECT_EQ(Text(broken), c.text);
    EXPECT_EQ(platform::SecondsOfUtcCalendar(&broken), c.seconds) << c.text;
  }
}

TEST(UtcCalendar, FieldsOutOfTheirRangesCountAsTheySay) {
  struct Case {
    int year, month, day, hour, minute, second;  // month from 0, as tm has it
    time_t seconds;
  };
  for (const Case& c : {Case{2023, 12, 1, 0, 0, 0, 1'704'067'200},     // month 12: January of the next year
                        Case{2024, 2, 0, 0, 0, 0, 1'709'164'800},      // day 0: the last of February, a leap one
                        Case{2023, -1, 1, 0, 0, 0, 1'669'852'800},     // month -1: December of the year before
                        Case{1970, 0, 1, 25, 0, -1, 89'999}}) {        // hour 25, second -1
    tm broken{};
    broken.tm_year = c.year - 1900;
    broken.tm_mon = c.month;
    broken.tm_mday = c.day;
    broken.tm_hour = c.hour;
    broken.tm_min = c.minute;
    broken.tm_sec = c.second;
    EXPECT_EQ(platform::SecondsOfUtcCalendar(&broken), c.seconds) << c.year << "/" << c.month << "/" << c.day;
  }
}

}  // namespace
}  // namespace vantor
