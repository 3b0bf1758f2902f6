// Counts the match ends of an analysis and words its findings.
#include "presentation/analysis_findings.h"

#include <cstring>

#include "console/console_helpers.h"
#include "records/match_records.h"
#include "presentation/figure_text.h"
#include "presentation/report_words.h"

namespace vantor {

void AnalysisFindings::Handle(const MatchEnded& r) {
  std::lock_guard<std::mutex> lock(lock_);
  const StationStamp& stamp = r.station;
  const std::string station = stamp.name[0] != '\0' ? std::string(stamp.name, strnlen(stamp.name, sizeof stamp.name))
                                                    : std::string(stamp.address, strnlen(stamp.address, sizeof stamp.address));
  StationCount* count = nullptr;
  for (StationCount& known : stations_)
    if (known.station == station) count = &known;
  if (count == nullptr) count = &stations_.emplace_back(StationCount{station});
  if (r.logged) {
    ++logged_;
    ++count->logged;
    return;
  }
  ++count->unlogged;
  std::string line = "  " + AddressAndPort(std::string_view(r.opponent, strnlen(r.opponent, sizeof r.opponent)),
                                          r.opponentPort);
  char when[kTimeTextSize];
  line += " ended ";
  line += FormatTimeText(when, r.when, kLocalDateTime);
  line += ", ";
  line += LoggedWords(WordsFor(false), true, false, r.reason);
  unlogged_.push_back({station, line + "\n"});
}

std::string AnalysisFindings::Text(const std::string& file, const FramesAnalysed& frames) const {
  std::lock_guard<std::mutex> lock(lock_);
  const int64_t found = logged_ + static_cast<int64_t>(unlogged_.size());
  std::string text = "Analysed " + file + ": " + std::to_string(frames.framesRead) + " frames read, " +
                     std::to_string(frames.gameDatagrams) + " game datagrams, " + std::to_string(found) +
                     (found == 1 ? " match" : " matches") + " found, " + std::to_string(logged_) + " logged, " +
                     std::to_string(unlogged_.size()) + " not logged\n";
  const bool several = stations_.size() > 1;
  if (several)
    for (const StationCount& station : stations_) {
      const int64_t matches = station.logged + station.unlogged;
      text += "  " + (station.station.empty() ? std::string("(no station)") : station.station) + ": " +
              std::to_string(matches) + (matches == 1 ? " match" : " matches") + " found, " +
              std::to_string(station.logged) + " logged, " + std::to_string(station.unlogged) + " not logged\n";
    }
  for (const Unlogged& unlogged : unlogged_)
    text += several ? "  [" + unlogged.station + "]" + unlogged.line.substr(1) : unlogged.line;
  return text;
}

}  // namespace vantor
