// The charts of one match as inline SVG: latency timeline on colour bands, loss timeline, histogram.
#pragma once

#include <string>

#include "presentation/match_gatherer.h"
#include "presentation/report_words.h"

namespace vantor::html {

// Up to this many points a chart draws each one; beyond it, each pixel column shows the lowest and
// highest value that fell in it, so a long match stays small and no spike disappears.
inline constexpr size_t kChartPointsDrawnMax = 3000;
inline constexpr int kChartWidth = 800;  // pixel columns of a timeline

// The symbols the charts share (the sample dot); once per page, before the first chart.
std::string ChartDefinitions();

void AppendLatencyChart(std::string* out, const GatheredMatch& match, const ReportWords& words);
void AppendLossChart(std::string* out, const GatheredMatch& match, const ReportWords& words);
void AppendHistogram(std::string* out, const GatheredMatch& match, const ReportWords& words);

// The style rules of the band colours, for the page's style sheet.
std::string BandStyle();

// The legend of the latency bands, as the console's dots name them.
void AppendBandLegend(std::string* out);

}  // namespace vantor::html
