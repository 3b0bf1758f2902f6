// Event files in, one report page out.
#include "app/report_from_events.h"

#include "app/options.h"
#include "platform/console_out.h"
#include "platform/language.h"
#include "presentation/event_reader.h"
#include "presentation/html_report.h"
#include "presentation/json_events.h"
#include "presentation/match_gatherer.h"
#include "platform/safe_text.h"

namespace vantor {

int WriteReportFromEvents(const std::string& page, const std::vector<std::string>& eventFiles, bool hideAddresses,
                          const std::string& onlyStation) {
  console::InitConsoleEncoding();
  MatchGatherer gatherer;
  if (hideAddresses) gatherer.HideAddresses();
  if (!onlyStation.empty()) gatherer.OnlyStation(onlyStation);
  for (const std::string& file : eventFiles) {
    EventFileReading reading;
    std::string error;
    if (!ReadEventFile(file, gatherer, &reading, &error)) {
      console::PrintErr("Unable to read the event file %s: %s\n", platform::SafeText(file).c_str(), error.c_str());
      return kExitUsage;
    }
    // A file that ends inside a match (the monitor was stopped) keeps that match as far as it went.
    gatherer.CloseOpenMatch();
    if (reading.passedOver > 0)
      console::PrintErr("%s: %lld lines passed over (not events of schema %d)\n", platform::SafeText(file).c_str(),
                        static_cast<long long>(reading.passedOver), kEventSchemaVersion);
  }
  const GatheredMatches matches = gatherer.Finished();
  const uint64_t leftOut = gatherer.LeftOut();
  std::string error;
  if (!WriteHtmlReport(page, matches, platform::LocaleIsSimplifiedChinese(), &error, leftOut)) {
    console::PrintErr("Unable to write the report %s: %s\n", platform::SafeText(page).c_str(), error.c_str());
    return kExitOutputIncomplete;
  }
  console::Print("Report of %zu matches from %zu event files written to %s\n", matches.size(), eventFiles.size(),
                 platform::SafeText(page).c_str());
  if (leftOut > 0)
    console::PrintErr("The report keeps the last %zu matches: the %llu before them are left out\n", matches.size(),
                      static_cast<unsigned long long>(leftOut));
  return 0;
}

}  // namespace vantor
