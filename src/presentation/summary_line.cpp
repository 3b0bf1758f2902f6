// The summary line of a match and its latency sparkline.
#include "presentation/summary_line.h"

#include <algorithm>
#include <cstdio>

#include "records/match_records.h"
#include "platform/clock.h"
#include "platform/console_out.h"
#include "presentation/figure_text.h"
#include "records/probe_records.h"

namespace vantor {
namespace {

constexpr const char* kBlocks[] = {"\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"};
constexpr int kLevels = 8;

struct SummaryWords {
  const char* heading;
  const char* latency;
  const char* latencyUnit;  // after the four figures, before the jitter
  const char* jitterUnit;
  const char* noLatency;
  const char* loss;  // printf: the rate, lost, expected
  const char* noLoss;
};

constexpr SummaryWords kEnglish = {
    "Match summary: ", ", latency ", " ms (min/median/p95/max), jitter ", " ms", ", no latency samples",
    ", loss %s%% (%lld/%lld)", ", no loss counted"};
constexpr SummaryWords kChinese = {
    "比赛小结：", "，延迟 ", " 毫秒（最小/中位数/95百分位/最大），抖动 ", " 毫秒", "，无延迟采样",
    "，丢包率 %s%%（%lld/%lld）", "，未统计丢包"};

}  // namespace

std::string Sparkline(const std::vector<SeriesPoint>& points, int width) {
  if (points.empty() || width <= 0) return "";
  int32_t lowest = points.front().low;
  int32_t highest = points.front().high;
  for (const SeriesPoint& point : points) {
    lowest = std::min(lowest, point.low);
    highest = std::max(highest, point.high);
  }
  const size_t n = points.size();
  const size_t blocks = std::min(n, static_cast<size_t>(width));
  std::string line;
  for (size_t b = 0; b < blocks; ++b) {
    int32_t value = points[b * n / blocks].high;
    for (size_t i = b * n / blocks; i < (b + 1) * n / blocks; ++i) value = std::max(value, points[i].high);
    const int64_t level =
        highest > lowest ? static_cast<int64_t>(value - lowest) * (kLevels - 1) / (highest - lowest) : 0;
    line += kBlocks[level];
  }
  return line;
}

std::string SummaryLine(const MatchSummary& s, const std::vector<SeriesPoint>& latency, bool chinese) {
  const SummaryWords& w = chinese ? kChinese : kEnglish;
  std::string line = w.heading + DurationText(s.durationSeconds);
  if (s.samples > 0) {
    line += w.latency + std::to_string(s.minMs) + "/" + FigureText(s.medianMs, 1) + "/" + std::to_string(s.p95Ms) +
            "/" + std::to_string(s.maxMs) + w.latencyUnit + FigureText(s.jitterMs, 1) + w.jitterUnit;
  } else {
    line += w.noLatency;
  }
  if (s.expected > 0) {
    char loss[96];
    std::snprintf(loss, sizeof loss, w.loss, FigureText(s.lossPercent, 1).c_str(), static_cast<long long>(s.lost),
                  static_cast<long long>(s.expected));
    line += loss;
  } else {
    line += w.noLoss;
  }
  const std::string sparkline = Sparkline(latency, kSparklineBlocks);
  if (!sparkline.empty()) line += " " + sparkline;
  return line + "\n";
}

void SummaryLinePresenter::Add(timeval when, int latencyMs) {
  std::lock_guard<std::mutex> lock(lock_);
  latency_.Add(platform::ToMicros(when), latencyMs);
}

void SummaryLinePresenter::Handle(const PeerLatency& r) { Add(r.when, r.latencyMs); }

void SummaryLinePresenter::Handle(const PeerLatencySample& r) { Add(r.when, r.latencyMs); }

void SummaryLinePresenter::Handle(const ProbeSample& r) { Add(r.when, r.latencyMs); }

void SummaryLinePresenter::Handle(const MatchEnded& r) {
  std::string line;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // The console shows the end of a logged match only; the line goes below it.
    if (r.logged) line = SummaryLine(r.summary, latency_.Points(), chinese_);
    latency_.Clear();
  }
  if (!line.empty()) console::Write(console::Stream::Out, line);
}

}  // namespace vantor
