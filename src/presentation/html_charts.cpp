// Draws a match's timelines and histogram as SVG with whole-pixel coordinates, so a page of a thousand
// matches stays a few megabytes.
#include "presentation/html_charts.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "presentation/figure_text.h"
#include "presentation/html_text.h"
#include "platform/printf_format.h"

namespace vantor::html {
namespace {

// The console's latency dot bands, as light tints that print well behind the points.
inline constexpr const char* kBandUnder25Grey = "#ececec";
inline constexpr const char* kBandUnder50Green = "#d8f1d8";
inline constexpr const char* kBandUnder75Yellow = "#fbf3c4";
inline constexpr const char* kBandUnder100Cyan = "#d3f0f4";
inline constexpr const char* kBandUnder150Blue = "#d6e0fa";
inline constexpr const char* kBandUnder200Magenta = "#f1dbf5";
inline constexpr const char* kBandUnder300Red = "#f9d4d4";
inline constexpr const char* kBandUnder400DarkRed = "#eeb4b4";
inline constexpr const char* kBandFrom400DarkMagenta = "#e2bfe2";

struct Band {
  int fromMs;
  int toMs;  // exclusive
  const char* colour;
};

// The same limits as the console's latency dots: 25, 50, 75, 100, 150, 200, 300 and 400 ms.
constexpr Band kBands[] = {
    {0, 25, kBandUnder25Grey},        {25, 50, kBandUnder50Green},     {50, 75, kBandUnder75Yellow},
    {75, 100, kBandUnder100Cyan},     {100, 150, kBandUnder150Blue},   {150, 200, kBandUnder200Magenta},
    {200, 300, kBandUnder300Red},     {300, 400, kBandUnder400DarkRed}, {400, 1001, kBandFrom400DarkMagenta},
};

// The band's style class ("b0" to "b8"): a page of a thousand charts names each colour once, in its style.
int BandIndex(int ms) {
  int index = 0;
  for (const Band& band : kBands) {
    if (ms < band.toMs) return index;
    ++index;
  }
  return index - 1;
}

// Plot area inside each chart's view box: room on the left for the scale, below for the times.
constexpr int kLeft = 44;
constexpr int kTop = 6;
constexpr int kPlotHeight = 130;
constexpr int kViewWidth = kLeft + kChartWidth + 8;
constexpr int kViewHeight = kTop + kPlotHeight + 18;

void Appendf(std::string* out, const char* format, ...) VANTOR_PRINTF_FORMAT(2, 3);
void Appendf(std::string* out, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length > 0) out->append(text, std::min<size_t>(static_cast<size_t>(length), sizeof text - 1));
}

// Maps the match's time onto the pixel columns.
struct TimeAxis {
  int64_t startUs;
  int64_t spanUs;
  int X(int64_t us) const {
    if (spanUs <= 0) return kLeft;
    const int64_t offset = std::clamp<int64_t>(us - startUs, 0, spanUs);
    // Over about 365 years (times only a damaged or made-up event file holds) the exact product would
    // not fit; the fraction of the span is then taken in floating point, which never passes 1.
    if (spanUs > INT64_MAX / (kChartWidth - 1))
      return kLeft + static_cast<int>(static_cast<double>(offset) / static_cast<double>(spanUs) * (kChartWidth - 1));
    return kLeft + static_cast<int>(offset * (kChartWidth - 1) / spanUs);
  }
};

TimeAxis AxisOf(const GatheredMatch& match) { return TimeAxis{match.startUs, match.endUs - match.startUs}; }

// Maps a value from 0 to top onto the plot's height (0 at the bottom).
int Y(int64_t value, int64_t top) {
  const int64_t clamped = std::clamp<int64_t>(value, 0, top);
  return kTop + kPlotHeight - static_cast<int>(clamped * kPlotHeight / top);
}

// The lowest and highest value of the points in each pixel column that has any.
struct Column {
  int x = 0;
  int32_t low = 0;
  int32_t high = 0;
  int32_t count = 0;
  int32_t flagged = 0;
};

std::vector<Column> Columns(const std::vector<SeriesPoint>& points, const TimeAxis& axis) {
  std::vector<Column> columns;
  for (const SeriesPoint& point : points) {
    const int x = axis.X(point.timeUs);
    if (columns.empty() || columns.back().x != x) {
      columns.push_back(Column{x, point.low, point.high, point.count, point.flagged});
      continue;
    }
    Column& column = columns.back();
    column.low = std::min(column.low, point.low);
    column.high = std::max(column.high, point.high);
    column.count += point.count;
    column.flagged += point.flagged;
  }
  return columns;
}

void OpenChart(std::string* out, const char* kind, const char* caption) {
  Appendf(out, "<figure class=\"chart %s\"><figcaption>", kind);
  AppendEscaped(out, caption);
  Appendf(out, "</figcaption><svg class=\"%s\" viewBox=\"0 0 %d %d\" role=\"img\">", kind, kViewWidth, kViewHeight);
}

void AppendTimeLabels(std::string* out, const GatheredMatch& match) {
  const int y = kTop + kPlotHeight + 14;
  Appendf(out, "<text x=\"%d\" y=\"%d\">%s</text>", kLeft, y, LocalClock(match.startUs).c_str());
  Appendf(out, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%s</text>", kLeft + kChartWidth, y,
          LocalClock(match.endUs).c_str());
}

// A scale mark and its figure on the left edge.
void AppendScaleMark(std::string* out, int y, const std::string& label) {
  Appendf(out, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%s</text>", kLeft - 4, y + 4, label.c_str());
}

// Points of a timeline: each one a vertex of the line with a dot, or, for a long match, each pixel
// column's range. dots: the vertices to mark (all of them when flaggedOnly is false).
void AppendPoints(std::string* out, const std::vector<SeriesPoint>& points, const TimeAxis& axis, int64_t top,
                  const char* kind) {
  if (points.empty()) return;
  if (points.size() <= kChartPointsDrawnMax) {
    Appendf(out, "<polyline class=\"%s\" points=\"", kind);
    for (const SeriesPoint& point : points) Appendf(out, "%d,%d ", axis.X(point.timeUs), Y(point.high, top));
    out->back() = '"';
    out->append("/>");
    return;
  }
  const std::vector<Column> columns = Columns(points, axis);
  Appendf(out, "<path class=\"%s ranges\" data-columns=\"%zu\" d=\"", kind, columns.size());
  for (const Column& column : columns) {
    // A column of one value still gets a pixel of height, or it would not show.
    const int low = Y(column.low, top);
    const int high = std::min(Y(column.high, top), low - 1);
    Appendf(out, "M%d %dV%d", column.x, low, high);
  }
  out->append("\"/>");
}

// Marks along the top of a chart (failed probes, fluctuations), at most one per pixel column.
void AppendMarks(std::string* out, const std::vector<SeriesPoint>& marks, const TimeAxis& axis, const char* kind,
                 const char* shape, const char* title) {
  if (marks.empty()) return;
  Appendf(out, "<path class=\"%s\" d=\"", kind);
  int previousX = -1;
  const bool everyMark = marks.size() <= kChartPointsDrawnMax;
  for (const SeriesPoint& mark : marks) {
    const int x = axis.X(mark.timeUs);
    if (!everyMark && x == previousX) continue;
    previousX = x;
    Appendf(out, "M%d %d%s", x, kTop + 1, shape);
  }
  out->append("\"><title>");
  AppendEscaped(out, title);
  out->append("</title></path>");
}

int64_t LatencyTop(const GatheredMatch& match) {
  int32_t highest = 0;
  for (const SeriesPoint& point : match.latency) highest = std::max(highest, point.high);
  for (const SeriesPoint& point : match.fluctuations) highest = std::max(highest, point.high);
  for (const int limit : {100, 150, 200, 300, 400, 500, 1000})
    if (highest <= limit) return limit;
  return 1000;
}

}  // namespace

std::string ChartDefinitions() {
  // The dot every drawn sample carries; the line between them shows the way the latency went.
  return "<svg class=\"definitions\" width=\"0\" height=\"0\" aria-hidden=\"true\"><defs>"
         "<marker id=\"dot\" viewBox=\"0 0 4 4\" refX=\"2\" refY=\"2\" markerWidth=\"3\" markerHeight=\"3\">"
         "<circle cx=\"2\" cy=\"2\" r=\"2\"/></marker></defs></svg>";
}

void AppendLatencyChart(std::string* out, const GatheredMatch& match, const ReportWords& words) {
  const TimeAxis axis = AxisOf(match);
  const int64_t top = LatencyTop(match);
  OpenChart(out, "latency", words.latencyChart);
  for (const Band& band : kBands) {
    if (band.fromMs >= top) break;
    const int upper = Y(std::min<int64_t>(band.toMs, top), top);
    Appendf(out, "<rect class=\"b%d\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>", BandIndex(band.fromMs), kLeft,
            upper, kChartWidth, Y(band.fromMs, top) - upper);
    if (band.fromMs > 0) AppendScaleMark(out, Y(band.fromMs, top), std::to_string(band.fromMs));
  }
  AppendScaleMark(out, Y(top, top) + 6, std::to_string(top));
  AppendPoints(out, match.latency, axis, top, "samples");
  AppendMarks(out, match.failures, axis, "failures", "l6 6m0-6l-6 6", words.failedProbe);
  AppendMarks(out, match.fluctuations, axis, "fluctuations", "l4 8h-8z", words.fluctuation);
  AppendTimeLabels(out, match);
  out->append("</svg></figure>");
}

void AppendLossChart(std::string* out, const GatheredMatch& match, const ReportWords& words) {
  const TimeAxis axis = AxisOf(match);
  int32_t highest = 0;
  for (const SeriesPoint& point : match.loss) highest = std::max(highest, point.high);
  int64_t top = 10000;  // hundredths of a percent
  for (const int limit : {500, 1000, 2000, 5000})
    if (highest <= limit) {
      top = limit;
      break;
    }
  OpenChart(out, "loss", words.lossChart);
  Appendf(out, "<rect class=\"plot\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>", kLeft, kTop, kChartWidth,
          kPlotHeight);
  AppendScaleMark(out, Y(top, top) + 6, FigureText(static_cast<double>(top) / 100.0, 0) + "%");
  AppendScaleMark(out, Y(top / 2, top), FigureText(static_cast<double>(top) / 200.0, 1) + "%");
  AppendPoints(out, match.loss, axis, top, "reports");
  // The reports that had a line of their own on the console, as dots on the line.
  if (!match.loss.empty() && match.loss.size() <= kChartPointsDrawnMax) {
    out->append("<path class=\"lines\" d=\"");
    for (const SeriesPoint& point : match.loss)
      if (point.flagged > 0) Appendf(out, "M%d %dh0", axis.X(point.timeUs), Y(point.high, top));
    out->append("\"><title>");
    AppendEscaped(out, words.lossLine);
    out->append("</title></path>");
  }
  AppendTimeLabels(out, match);
  out->append("</svg></figure>");
}

void AppendHistogram(std::string* out, const GatheredMatch& match, const ReportWords& words) {
  // Up to 1000 ms always (the longest latency measured), further when a bucket beyond counted anything.
  size_t shown = 20;
  for (size_t i = shown; i < kHistogramBuckets; ++i)
    if (match.histogram[i] > 0) shown = i + 1;
  int32_t most = 1;
  for (size_t i = 0; i < shown; ++i) most = std::max(most, match.histogram[i]);
  OpenChart(out, "histogram", words.histogramChart);
  const int width = kChartWidth / static_cast<int>(shown);
  for (size_t i = 0; i < shown; ++i) {
    const int from = static_cast<int>(i) * kHistogramBucketMs;
    const int x = kLeft + static_cast<int>(i) * width;
    if (i % 2 == 0) Appendf(out, "<text x=\"%d\" y=\"%d\">%d</text>", x + 1, kTop + kPlotHeight + 14, from);
    // Only the buckets that counted something have a bar.
    if (match.histogram[i] == 0) continue;
    const int y = Y(match.histogram[i], most);
    Appendf(out, "<rect class=\"bucket b%d\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"><title>%d\xE2\x80\x93%d ms: %d"
            "</title></rect>",
            BandIndex(from), x + 1, y, width - 2, kTop + kPlotHeight - y, from, from + kHistogramBucketMs - 1,
            match.histogram[i]);
  }
  AppendScaleMark(out, Y(most, most) + 6, std::to_string(most));
  out->append("</svg></figure>");
}

std::string BandStyle() {
  std::string style;
  for (const Band& band : kBands) {
    const int index = BandIndex(band.fromMs);
    Appendf(&style, ".b%d{fill:%s;background:%s}", index, band.colour, band.colour);
  }
  return style;
}

void AppendBandLegend(std::string* out) {
  out->append("<p class=\"legend\">");
  for (const Band& band : kBands) {
    Appendf(out, "<span class=\"b%d\">", BandIndex(band.fromMs));
    if (band.toMs > 1000)
      Appendf(out, "&ge; %d ms", band.fromMs);
    else
      Appendf(out, "%d\xE2\x80\x93%d ms", band.fromMs, band.toMs - 1);
    out->append("</span> ");
  }
  out->append("</p>");
}

}  // namespace vantor::html
