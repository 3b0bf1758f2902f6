// Lays out the report page: the table of matches, the history per server, per location and per network
// operator, each match's charts.
#include "presentation/html_report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/replace_file.h"
#include "presentation/html_charts.h"
#include "presentation/figure_text.h"
#include "presentation/html_text.h"
#include "presentation/operator_text.h"
#include "presentation/page_style.h"
#include "presentation/report_words.h"

namespace vantor {
namespace {

using html::AppendEscaped;

// The report's own rules after the shared style: printable, plain enough for any current browser; no
// font is fetched.
constexpr const char* kStyle =
    // The table of matches comes in parts of kMatchRowsPerPart rows that a browser lays out only when in
    // view: one table of a thousand rows costs a second before the page first shows. Fixed column
    // shares keep the parts' columns in line; they add up to the whole width.
    ".rows{content-visibility:auto;contain-intrinsic-size:auto 2400px}.rows+.rows table{margin-top:-1px}"
    ".matches-wide{min-width:56em}"
    "table.matches tr>:nth-child(1){width:3.5%}table.matches tr>:nth-child(2){width:12.5%}"
    "table.matches tr>:nth-child(3){width:10%}table.matches tr>:nth-child(4){width:13%}"
    "table.matches tr>:nth-child(5){width:11%}table.matches tr>:nth-child(6){width:10.5%}"
    "table.matches tr>:nth-child(7){width:7.5%}table.matches tr>:nth-child(8),table.matches tr>:nth-child(9){width:7.5%}"
    "table.matches tr>:nth-child(10){width:6%}table.matches tr>:nth-child(11){width:11%}"
    // With a station column, twelve shares that add up to the whole width too.
    ".with-stations-wide{min-width:62em}"
    "table.with-stations tr>:nth-child(1){width:3%}table.with-stations tr>:nth-child(2){width:11%}"
    "table.with-stations tr>:nth-child(3){width:8%}table.with-stations tr>:nth-child(4){width:9%}"
    "table.with-stations tr>:nth-child(5){width:13%}table.with-stations tr>:nth-child(6){width:10.5%}"
    "table.with-stations tr>:nth-child(7){width:9.5%}table.with-stations tr>:nth-child(8),table.with-stations tr>:nth-child(9),"
    "table.with-stations tr>:nth-child(10){width:6.5%}table.with-stations tr>:nth-child(11){width:6%}"
    "table.with-stations tr>:nth-child(12){width:10%}"
    // A browser lays out only the matches in view: a page of a thousand opens at once, and prints whole.
    "section.match{border-top:1px solid var(--line);padding-top:.6em;margin-top:1em;break-inside:avoid;"
    "content-visibility:auto;contain-intrinsic-size:auto 1200px}"
    "figure{margin:.3em 0}figcaption{font-size:.8em;color:var(--muted)}svg{width:100%;max-width:860px;height:auto}"
    "svg text{font-size:10px;fill:#444}.plot{fill:#f7f7f7}"
    ".samples,.reports{fill:none;stroke:#222;stroke-width:1;marker:url(#dot)}"
    ".ranges{fill:none;stroke:#222;stroke-width:1;marker:none}"
    ".failures{fill:none;stroke:#c00;stroke-width:2}.fluctuations{fill:#e67e00;stroke:none}"
    ".lines{stroke:#c00;stroke-width:5;stroke-linecap:round}"
    ".legend span{padding:0 .4em;margin-right:.2em;font-size:.8em;color:#1f2328}"
    "@media print{body{margin:0}*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}";

std::string Address(const GatheredMatch& match) { return AddressAndPort(match.opponent, match.port); }

bool HasLatency(const GatheredMatch& match) { return match.ended && match.summary.samples > 0; }
bool HasLoss(const GatheredMatch& match) { return match.ended && match.summary.expected > 0; }

void Cell(std::string* out, const std::string& text, bool number = false) {
  out->append(number ? "<td class=\"n\">" : "<td>");
  AppendEscaped(out, text);
  out->append("</td>");
}

void HeadingRow(std::string* out, std::initializer_list<const char*> headings) {
  out->append("<tr>");
  for (const char* heading : headings) {
    out->append("<th>");
    AppendEscaped(out, heading);
    out->append("</th>");
  }
  out->append("</tr>");
}

std::string Percent(double value, bool known) { return known ? FigureText(value, 2) + "%" : FigureText(-1, 0); }

constexpr size_t kMatchRowsPerPart = 100;

// Whether the matches come from more than one station: the page then says which played each.
bool SeveralStations(const std::vector<const GatheredMatch*>& matches) {
  if (matches.empty()) return false;
  for (const GatheredMatch* m : matches)
    if (m->station != matches.front()->station) return true;
  return false;
}

void AppendMatchTable(std::string* out, const std::vector<const GatheredMatch*>& matches, const ReportWords& w) {
  const bool stations = SeveralStations(matches);
  const char* table = stations ? "<table class=\"matches with-stations\">" : "<table class=\"matches\">";
  out->append(stations ? "<div class=\"scroll\"><div class=\"matches-wide with-stations-wide\"><div class=\"rows\">"
                       : "<div class=\"scroll\"><div class=\"matches-wide\"><div class=\"rows\">");
  out->append(table);
  if (stations)
    HeadingRow(out, {"#", w.start, w.station, w.mode, w.opponent, w.location, w.networkOperator, w.duration,
                     w.latencyMedian, w.latencyP95, w.loss, w.logged});
  else
    HeadingRow(out, {"#", w.start, w.mode, w.opponent, w.location, w.networkOperator, w.duration, w.latencyMedian,
                     w.latencyP95, w.loss, w.logged});
  for (size_t i = 0; i < matches.size(); ++i) {
    if (i > 0 && i % kMatchRowsPerPart == 0) {
      out->append("</table></div><div class=\"rows\">");
      out->append(table);
    }
    const GatheredMatch& m = *matches[i];
    char number[32];
    std::snprintf(number, sizeof number, "%zu", i + 1);
    out->append("<tr><td class=\"n\"><a href=\"#m");
    out->append(number);
    out->append("\">");
    out->append(number);
    out->append("</a></td>");
    Cell(out, html::LocalDateTime(m.startUs));
    if (stations) Cell(out, m.station);
    Cell(out, ModeWords(w, m.mode));
    Cell(out, Address(m));
    Cell(out, m.location);
    Cell(out, OperatorText(m.networkOperator));
    Cell(out, DurationText(m.ended ? m.summary.durationSeconds : static_cast<double>(m.endUs - m.startUs) / 1e6), true);
    Cell(out, HasLatency(m) ? FigureText(m.summary.medianMs, 1) : FigureText(-1, 0), true);
    Cell(out, HasLatency(m) ? FigureText(m.summary.p95Ms, 0) : FigureText(-1, 0), true);
    Cell(out, Percent(m.summary.lossPercent, HasLoss(m)), true);
    Cell(out, LoggedWords(w, m.ended, m.logged, m.reason));
    out->append("</tr>");
  }
  out->append("</table></div></div></div>");
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

struct HistoryRow {
  std::string name;
  size_t matches = 0;
  double medianLatency = -1.0;
  double medianLoss = -1.0;
};

// One row per key: how many matches, the median of their median latencies and of their loss rates
// (matches without the figure left out). Worst first: latency, then loss, then the most matches.
std::vector<HistoryRow> History(const std::vector<const GatheredMatch*>& matches,
                                std::string (*keyOf)(const GatheredMatch&)) {
  struct Figures {
    size_t matches = 0;
    std::vector<double> latencies;
    std::vector<double> losses;
  };
  std::map<std::string, Figures> byKey;
  for (const GatheredMatch* m : matches) {
    Figures& figures = byKey[keyOf(*m)];
    ++figures.matches;
    if (HasLatency(*m)) figures.latencies.push_back(m->summary.medianMs);
    if (HasLoss(*m)) figures.losses.push_back(m->summary.lossPercent);
  }
  std::vector<HistoryRow> rows;
  for (auto& [key, figures] : byKey)
    rows.push_back({key, figures.matches, Median(std::move(figures.latencies)), Median(std::move(figures.losses))});
  std::stable_sort(rows.begin(), rows.end(), [](const HistoryRow& a, const HistoryRow& b) {
    if (a.medianLatency != b.medianLatency) return a.medianLatency > b.medianLatency;
    if (a.medianLoss != b.medianLoss) return a.medianLoss > b.medianLoss;
    return a.matches > b.matches;
  });
  return rows;
}

std::string ServerKey(const GatheredMatch& m) { return m.opponent; }
std::string StationKey(const GatheredMatch& m) { return m.station; }
std::string LocationKey(const GatheredMatch& m) { return m.location; }
std::string OperatorKey(const GatheredMatch& m) { return OperatorText(m.networkOperator); }

void AppendHistory(std::string* out, const char* heading, const char* keyHeading,
                   const std::vector<HistoryRow>& rows, const ReportWords& w, const char* kind) {
  out->append("<h2>");
  AppendEscaped(out, heading);
  out->append("</h2><table class=\"history ");
  out->append(kind);
  out->append("\">");
  HeadingRow(out, {keyHeading, w.matchCount, w.medianLatency, w.medianLoss});
  for (const HistoryRow& row : rows) {
    out->append("<tr>");
    Cell(out, row.name.empty() ? w.unknownLocation : row.name);
    Cell(out, std::to_string(row.matches), true);
    Cell(out, FigureText(row.medianLatency, 1), true);
    Cell(out, Percent(row.medianLoss, row.medianLoss >= 0), true);
    out->append("</tr>");
  }
  out->append("</table>");
}

void AppendMatchSection(std::string* out, size_t number, const GatheredMatch& m, const ReportWords& w) {
  char head[256];
  std::snprintf(head, sizeof head,
                "<section class=\"match\" id=\"m%zu\" data-latency-points=\"%lld\" data-failures=\"%lld\" "
                "data-loss-reports=\"%lld\" data-loss-lines=\"%lld\" data-fluctuations=\"%lld\"><h3>%zu. ",
                number, static_cast<long long>(m.latencyCount), static_cast<long long>(m.failureCount),
                static_cast<long long>(m.lossCount), static_cast<long long>(m.lossLines),
                static_cast<long long>(m.fluctuationCount), number);
  out->append(head);
  AppendEscaped(out, html::LocalDateTime(m.startUs) + " \xC2\xB7 " + ModeWords(w, m.mode) + " \xC2\xB7 " +
                         Address(m));
  if (!m.location.empty()) AppendEscaped(out, " \xC2\xB7 " + m.location);
  if (m.networkOperator.asn != 0) AppendEscaped(out, " \xC2\xB7 " + OperatorText(m.networkOperator));
  out->append("</h3><p class=\"note\">");
  char counts[256];
  std::snprintf(counts, sizeof counts, w.samples, static_cast<long long>(m.latencyCount),
                static_cast<long long>(m.failureCount), static_cast<long long>(m.lossCount));
  AppendEscaped(out, counts);
  out->append("</p>");
  html::AppendLatencyChart(out, m, w);
  html::AppendLossChart(out, m, w);
  html::AppendHistogram(out, m, w);
  out->append("</section>");
}

}  // namespace

std::string RenderHtmlReport(const GatheredMatches& gathered, bool chinese, uint64_t leftOut) {
  const ReportWords& w = WordsFor(chinese);
  std::vector<const GatheredMatch*> matches;
  for (const auto& match : gathered) matches.push_back(match.get());
  std::stable_sort(matches.begin(), matches.end(),
                   [](const GatheredMatch* a, const GatheredMatch* b) { return a->startUs < b->startUs; });

  std::string out;
  out.reserve(4096 + matches.size() * 8192);
  out.append("<!DOCTYPE html>\n<html lang=\"");
  out.append(w.language);
  out.append("\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\"><title>");
  AppendEscaped(&out, w.title);
  out.append("</title><style>");
  out.append(kPageStyle);
  out.append(kStyle);
  out.append(html::BandStyle());
  out.append("</style></head><body>\n<h1>");
  AppendEscaped(&out, w.title);
  out.append("</h1>");
  if (!matches.empty()) {
    char line[512];
    std::snprintf(line, sizeof line, w.summaryLine, matches.size(), html::LocalDateTime(matches.front()->startUs).c_str(),
                  html::LocalDateTime(matches.back()->startUs).c_str());
    out.append("<p>");
    AppendEscaped(&out, line);
    out.append("</p>");
  }
  if (leftOut > 0) {
    char line[256];
    std::snprintf(line, sizeof line, w.leftOutLine, matches.size(), static_cast<unsigned long long>(leftOut));
    out.append("<p class=\"note\">");
    AppendEscaped(&out, line);
    out.append("</p>");
  }
  out.append("<h2>");
  AppendEscaped(&out, w.matchesHeading);
  out.append("</h2>");
  AppendMatchTable(&out, matches, w);
  out.append("\n");
  if (SeveralStations(matches))
    AppendHistory(&out, w.historyByStation, w.station, History(matches, StationKey), w, "stations");
  AppendHistory(&out, w.historyByServer, w.address, History(matches, ServerKey), w, "servers");
  AppendHistory(&out, w.historyByLocation, w.location, History(matches, LocationKey), w, "locations");
  AppendHistory(&out, w.historyByOperator, w.networkOperator, History(matches, OperatorKey), w, "operators");
  out.append("<p class=\"note\">");
  AppendEscaped(&out, w.historyNote);
  out.append("</p>\n<h2>");
  AppendEscaped(&out, w.eachMatch);
  out.append("</h2>");
  html::AppendBandLegend(&out);
  out.append(html::ChartDefinitions());
  for (size_t i = 0; i < matches.size(); ++i) {
    AppendMatchSection(&out, i + 1, *matches[i], w);
    out.append("\n");
  }
  out.append("</body></html>\n");
  return out;
}

bool WriteHtmlReport(const std::string& path, const GatheredMatches& matches, bool chinese, std::string* error,
                     uint64_t leftOut) {
  return platform::ReplaceFile(path, RenderHtmlReport(matches, chinese, leftOut), error);
}

}  // namespace vantor
