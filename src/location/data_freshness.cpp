// Reading the recorded data dates and judging them against today.
#include "location/data_freshness.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "location/location_data_folder.h"
#include "platform/calendar.h"
#include "platform/companion_names.h"

namespace vantor {
namespace {

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

std::optional<DataDate> ReadDate(const std::string& text) {
  DataDate date;
  char dash1 = 0;
  char dash2 = 0;
  std::istringstream in(text);
  if (!(in >> date.year >> dash1 >> date.month >> dash2 >> date.day) || dash1 != '-' || dash2 != '-') {
    return std::nullopt;
  }
  if (date.year < 1970 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return std::nullopt;
  return date;
}

}  // namespace

std::optional<DataDate> RecordedDataDate(const std::string& folder, std::string_view dataSet) {
  std::ifstream record(folder + kDataSourcesFile);
  std::string line;
  while (std::getline(record, line)) {
    std::istringstream fields(line);
    std::string set, package, version, date;
    if (fields >> set >> package >> version >> date && set == dataSet) return ReadDate(date);
  }
  return std::nullopt;
}

std::string StaleDataNotice(const DataDate& date, time_t now) {
  tm today{};
  if (!platform::UtcCalendar(now, &today)) return {};
  const int monthsOld = (today.tm_year + 1900 - date.year) * 12 + (today.tm_mon + 1 - date.month);
  const bool stale = monthsOld > 6 || (monthsOld == 6 && today.tm_mday > date.day);
  if (!stale) return {};
  return "location data from " + std::string(kMonthNames[date.month - 1]) + " " + std::to_string(date.year) +
         ": `" + platform::kFetchNewerLocationData + "`";
}

bool PrintStaleDataNotice(const std::string& folder, std::string_view dataSet, std::FILE* to) {
  const std::optional<DataDate> date = RecordedDataDate(folder, dataSet);
  if (!date) return false;
  const std::string notice = StaleDataNotice(*date, std::time(nullptr));
  if (notice.empty()) return false;
  std::fprintf(to, "%s\n", notice.c_str());
  return true;
}

}  // namespace vantor
