// The console texts of the records: each one written whole, as the player has always seen them.
#include "presentation/console_presenter.h"

#include <cstdio>
#include <cstring>
#include <variant>

#include "console/colors.h"
#include "console/console_helpers.h"
#include "platform/console_out.h"
#include "console/text_builder.h"
#include "net/address.h"
#include "records/capture_records.h"
#include "records/match_records.h"
#include "probe/latency_window.h"
#include "records/probe_records.h"
#include "records/speed_records.h"

namespace vantor {
namespace {

using console::Print;
using console::PrintErr;

// Histogram buckets the match end shows.
constexpr int kPrintedBuckets = 10;

constexpr int kSpeedEntriesPerLine = 3;
// Heading plus every row at its widest (a full name and four ten-digit figures) fits.
constexpr size_t kSpeedReportSize = 128 + kSpeedReportRowsMax * 96;

void PrintLatencyHistogram(const MatchEnded& match, const char* label) {
  char line[320];
  int used = std::snprintf(line, sizeof line,
                           "\n%sServer quality statiscs(<50ms, 50~100, 100~150, 150~200, 200~250, 250~300, >300):  ",
                           label);
  for (int i = 0; i < kPrintedBuckets && used > 0 && used < static_cast<int>(sizeof line); ++i)
    used += std::snprintf(line + used, sizeof line - used, "%d ", match.latencyHistogram[i]);
  console::Write(console::Stream::Out, line);
}

}  // namespace

ConsolePresenter& TheConsolePresenter() {
  static ConsolePresenter presenter;
  return presenter;
}

void ConsolePresenter::LabelStations(bool always) {
  alwaysLabel_ = always;
  labelling_ = always;
}

void ConsolePresenter::ForgetStations() {
  labelling_ = alwaysLabel_;
  firstStation_[0] = '\0';
}

// One station alone keeps the lines it always had; the second station's announcement turns labels on.
void ConsolePresenter::SeeStation(const StationStamp& station) {
  if (labelling_ || station.address[0] == '\0') return;
  if (firstStation_[0] == '\0') {
    std::snprintf(firstStation_, sizeof firstStation_, "%s", station.address);
    return;
  }
  if (std::strcmp(firstStation_, station.address) != 0) labelling_ = true;
}

const char* ConsolePresenter::Label(const StationStamp& station) {
  if (!labelling_ || station.address[0] == '\0') return "";
  std::snprintf(label_, sizeof label_, "[%s] ", station.name[0] != '\0' ? station.name : station.address);
  return label_;
}

void ConsolePresenter::Handle(const MatchAnnounced& r) {
  SeeStation(r.station);
  const char* label = Label(r.station);
  const unsigned serverPort = r.opponentPort;
  const unsigned localPort = r.localPort;
  if (IsLongAddressText(r.opponent)) {
    Print("\n\n%s  Opponent: [%s]:%u Local [%s]:%u,  \t%s", label, r.opponent, serverPort, r.local, localPort,
          r.area);
  } else {
    Print("\n\n%s  Opponent: %s:%u Local %s:%u,  \t%s", label, r.opponent, serverPort, r.local, localPort, r.area);
  }
  char when[kTimeTextSize];
  Print("\n%s%s\t", label, FormatTimeText(when, r.when, kLocalDateTime));
  switch (r.mode) {
    case kModePeerToPeer:
      Print("This is a %speer-peer match%s", console::kPeerPeerTag, console::kReset);
      break;
    case kModeRelayed:
      Print("This match is forwarded by server %s (peer-server-peer)%s", console::kServerTag, console::kReset);
      break;
    default:
      break;
  }
}

// Its pause is kept by the lane that presents it (PauseBeforeMs): nothing sleeps here.
void ConsolePresenter::Handle(const MatchBell&) { Print("\a"); }

int ConsolePresenter::PauseBeforeMs(const Record& record) const {
  const auto* bell = std::get_if<MatchBell>(&record);
  return bell != nullptr ? bell->pauseBeforeMs : 0;
}

bool ConsolePresenter::MayBeOutdated(const Record& record) const { return std::holds_alternative<MatchBell>(record); }

bool ConsolePresenter::Outdates(const Record& later, const Record& earlier) const {
  const auto* bell = std::get_if<MatchBell>(&earlier);
  if (bell == nullptr) return false;
  if (const auto* announced = std::get_if<MatchAnnounced>(&later)) return announced->number > bell->match;
  if (const auto* next = std::get_if<MatchBell>(&later)) return next->match > bell->match;
  return false;
}

void ConsolePresenter::Handle(const PeerLatency& r) {
  Print("\tLatency %s%dms%s, Antenna estimated: %d bar", console::kYellowOnBlack, r.latencyMs, console::kReset,
        r.bars);
}

void ConsolePresenter::Handle(const LatencyFluctuation& r) {
  char when[kTimeTextSize];
  Print("\n%s%s %s, %3dms, %4.1f%% network fluctuation", Label(r.station), FormatTimeText(when, r.when, kLocalClock),
        r.opponent, r.latencyMs, static_cast<double>(r.lossPercent));
}

void ConsolePresenter::Handle(const LossReport& r) {
  if (!r.line) {
    // A peer-to-peer window shows the latency's dot; a relayed group a mark, unless the player is typing
    // at a prompt, where it would land in the middle of the answer.
    if (r.mode == kModePeerToPeer)
      PrintLatencyDot(r.latencyMs);
    else if (!r.playerTyping)
      Print("_");
    return;
  }
  char when[kTimeTextSize];
  FormatTimeText(when, r.when, kLocalClock);
  // The peer-to-peer line ends in a comma, the relayed one in a space.
  Print("\n%s%s %s%s%s, %s%3d%sms, Lose:%s%.1f%%%s %d/%d%s", Label(r.station), when, console::kBold, r.opponent, console::kReset,
        console::kBold, r.latencyMs, console::kReset, console::kBold, static_cast<double>(r.lossPercent),
        console::kReset, r.lost, r.expected, r.mode == kModePeerToPeer ? "," : " ");
}

void ConsolePresenter::Handle(const RelayConfirming&) {
  Print("\a%s*****Confirming*****%s", console::kYellowOnBlack, console::kReset);
}

void ConsolePresenter::Handle(const RelayResumed&) { Print("debug0625"); }

void ConsolePresenter::Handle(const MatchCancelled& r) {
  char clock[kTimeTextSize];
  Print("\n%s%s\t5 seconds without receiving UDP message. Match is canceled or changed to TCP", Label(r.station),
        FormatTimeText(clock, r.when, kLocalClock));
}

void ConsolePresenter::Handle(const MatchEnded& r) {
  // Only a logged match has an end on the console.
  if (!r.logged) return;
  const char* label = Label(r.station);
  PrintLatencyHistogram(r, label);
  char utc[kTimeTextSize];
  Print("\n%sUTC:%s\tMatch ends\n", label, FormatTimeText(utc, r.when, kUtcDateTime));
}

void ConsolePresenter::Handle(const ServerLatencyFirst& r) {
  Print("\n%s\tLatency to the server: %s%-3dms%s, Antenna estimated: %d bar", Label(r.station),
        console::kYellowOnBlack, r.latencyMs, console::kReset, r.bars);
}

void ConsolePresenter::Handle(const ProbeSample& r) { PrintLatencyDot(r.latencyMs); }

void ConsolePresenter::Handle(const ProbeFailed&) { console::Write(console::Stream::Out, console::kFailedProbeMark); }

void ConsolePresenter::Handle(const ScanResult& r) {
  if (r.openCount == 0) {
    Print("\n%sScanPort found no open port on  %s", Label(r.station), r.server);
  } else {
    Print("\n%s\tServer %s is holding %s%d matches%s", Label(r.station), r.server, console::kYellowOnBlack,
          r.openCount, console::kReset);
  }
}

void ConsolePresenter::Handle(const ProbeProblem& r) {
  switch (r.kind) {
    case ProbeProblem::Kind::kScanSocket:
      PrintErr("Failed to create %d's INET socket, error %d\n", r.port, r.error);
      break;
    case ProbeProblem::Kind::kUnknownHost:
      PrintErr("tcpping: unknown host %s (error %d)\n", r.subject, r.error);
      break;
    case ProbeProblem::Kind::kSocketOption:
      PrintErr("Failed setsockopt %s, error %d\n", r.subject, r.error);
      break;
    case ProbeProblem::Kind::kBadAddress:
      Print("inet_pton error for %s\n", r.subject);
      break;
    case ProbeProblem::Kind::kProbeSocket:
      PrintErr("Failed to create INET socket, error %d\n", r.error);
      break;
  }
}

void ConsolePresenter::Handle(const SpeedServerFound& r) { Print("\nFound a new %d speed server[%s]", r.number, r.ip); }

void ConsolePresenter::Handle(const SpeedReport& r) {
  // One text, so the table is not broken up by dots other threads print meanwhile.
  char report[kSpeedReportSize];
  TextBuilder text(report, sizeof report);
  char now[kTimeTextSize];
  text.Append("\n\n%s In-game speed test...... [response/request](Fastest / Average ms)\n",
              FormatTimeText(now, r.when, kLocalClock));
  const size_t rows = r.rows ? r.rows->size() : 0;
  for (size_t i = 0; i < rows; ++i) {
    const SpeedReportRow& row = (*r.rows)[i];
    text.Append("%18s[%2d/%2d] %3d/%3dms", row.name, row.responses, row.requests, row.fastestMs, row.averageMs);
    if ((i + 1) % static_cast<size_t>(kSpeedEntriesPerLine) == 0) text.AppendChar('\n');
  }
  console::Write(console::Stream::Out, text.View());
}

// The warning for the player that the loss figures of the period include the capture's own drops.
void ConsolePresenter::Handle(const CaptureDrops& r) {
  if (r.seconds <= 1) {
    console::PrintErr("\nThe capture dropped %u packets in the last second: loss figures of this period include "
                      "them\n",
                      r.dropped);
  } else {
    console::PrintErr("\nThe capture dropped %u packets in the last %ld seconds: loss figures of this period "
                      "include them\n",
                      r.dropped, r.seconds);
  }
}

}  // namespace vantor
