// The report's two vocabularies.
#include "presentation/report_words.h"

namespace vantor {
namespace {

constexpr ReportWords kEnglish{
    "en",
    "Match report",
    "Matches",
    "%zu matches, the first starting %s, the last %s.",
    "Start",
    "Mode",
    "Opponent or server",
    "Location",
    "Duration",
    "Latency median (ms)",
    "Latency p95 (ms)",
    "Loss",
    "Logged",
    "peer-to-peer",
    "relayed by a server",
    "bad server",
    "unknown",
    "logged",
    "no end recorded",
    "not logged",
    "not logged: cancelled before it was confirmed",
    "not logged: too short to be logged",
    "not logged: a new match began first",
    "not logged: the recording ended first",
    "not logged: the monitor was stopped first",
    "History by server address",
    "History by location",
    "Worst first: highest median latency, then highest median loss.",
    "Address",
    "Matches",
    "Median latency (ms)",
    "Median loss",
    "unknown",
    "Each match",
    "Latency (ms): every sample or probe, on the console's colour bands",
    "Loss per report (%): dots had a console line of their own",
    "Latency histogram, 50 ms buckets",
    "failed probe",
    "latency fluctuation",
    "loss line",
    "%lld latency samples, %lld failed probes, %lld loss reports",
    "Network operator",
    "History by network operator",
    "The report keeps the last %zu matches; %llu earlier ones are left out.",
    "Station",
    "History by station",
};

constexpr ReportWords kChinese{
    "zh-CN",
    "比赛报告",
    "比赛",
    "共 %zu 场比赛，第一场开始于 %s，最后一场开始于 %s。",
    "开始时间",
    "模式",
    "对手或服务器",
    "位置",
    "时长",
    "延迟中位数（毫秒）",
    "延迟95百分位（毫秒）",
    "丢包率",
    "记录",
    "点对点",
    "服务器转发",
    "不良服务器",
    "未知",
    "已记录",
    "未见结束",
    "未记录",
    "未记录：确认前已取消",
    "未记录：比赛过短",
    "未记录：新比赛已开始",
    "未记录：录制先结束",
    "未记录：监控程序先被停止",
    "按服务器地址统计",
    "按位置统计",
    "最差的在前：延迟中位数最高，其次丢包率中位数最高。",
    "地址",
    "比赛数",
    "延迟中位数（毫秒）",
    "丢包率中位数",
    "未知",
    "每场比赛",
    "延迟（毫秒）：每次采样或探测，背景为控制台的颜色分段",
    "每次报告的丢包率（%）：圆点表示控制台单独显示了一行",
    "延迟分布，每 50 毫秒一档",
    "探测失败",
    "延迟波动",
    "丢包行",
    "%lld 次延迟采样，%lld 次探测失败，%lld 次丢包报告",
    "网络运营商",
    "按网络运营商统计",
    "报告只保留最近的 %zu 场比赛，更早的 %llu 场未列出。",
    "主机",
    "按主机统计",
};

}  // namespace

const ReportWords& WordsFor(bool chinese) { return chinese ? kChinese : kEnglish; }

const char* ModeWords(const ReportWords& words, int32_t mode) {
  switch (mode) {
    case kModePeerToPeer: return words.peerToPeer;
    case kModeRelayed: return words.relayed;
    case kModeBadServer: return words.badServer;
    default: return words.unknownMode;
  }
}

const char* LoggedWords(const ReportWords& words, bool ended, bool logged, UnloggedReason reason) {
  if (!ended) return words.noEndSeen;
  if (logged) return words.loggedYes;
  switch (reason) {
    case UnloggedReason::kCancelledBeforeConfirmation: return words.cancelled;
    case UnloggedReason::kNeverReachedLoggingPoint: return words.tooShort;
    case UnloggedReason::kReplacedByNewMatch: return words.replaced;
    case UnloggedReason::kCaptureEnded: return words.recordingEnded;
    case UnloggedReason::kMonitorStopped: return words.monitorStopped;
    case UnloggedReason::kNone: break;
  }
  return words.notLogged;
}

}  // namespace vantor
