// Keeps each match's records in fixed room while it runs and hands the finished match to the list.
#include "presentation/match_gatherer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "presentation/event_encoder.h"
#include "records/probe_records.h"

namespace vantor {
namespace {

template <size_t N>
std::string Text(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

std::vector<SeriesPoint> Copy(const BoundedSeries& series) {
  return std::vector<SeriesPoint>(series.Points().begin(), series.Points().end());
}

// The key a station's records are gathered under: its name, or its address.
std::string StationKeyOf(const StationStamp& station) {
  return station.name[0] != '\0' ? Text(station.name) : Text(station.address);
}

// Stations whose open matches are kept at once; beyond, the one touched longest ago gives its room.
constexpr size_t kOpenStationsMax = 64;

}  // namespace

struct MatchGatherer::OpenMatch {
  std::string station;
  bool active = false;
  bool announced = false;
  int64_t startUs = 0;
  int64_t lastUs = 0;
  int32_t mode = kModeNone;
  char opponent[kOpponentAddressSize] = "";
  uint16_t port = 0;
  char location[kAreaNameSize] = "";
  AddressOperator networkOperator;
  BoundedSeries latency{kGatheredLatencyPoints};
  BoundedSeries failures{kGatheredMarks};
  BoundedSeries loss{kGatheredLossPoints};
  BoundedSeries fluctuations{kGatheredMarks};
  int64_t lossLines = 0;
};

MatchGatherer::MatchGatherer() = default;
MatchGatherer::~MatchGatherer() = default;

bool MatchGatherer::Wanted(const StationStamp& station) const {
  return onlyStation_.empty() || onlyStation_ == Text(station.name) || onlyStation_ == Text(station.address);
}

MatchGatherer::OpenMatch& MatchGatherer::OpenOf(const StationStamp& station) {
  const std::string key = StationKeyOf(station);
  for (const std::unique_ptr<OpenMatch>& open : open_)
    if (open->station == key) return *open;
  if (open_.size() == kOpenStationsMax) {
    // The station heard from longest ago, with no match open if there is one such, makes room.
    size_t oldest = 0;
    for (size_t i = 1; i < open_.size(); ++i)
      if (open_[i]->active < open_[oldest]->active ||
          (open_[i]->active == open_[oldest]->active && open_[i]->lastUs < open_[oldest]->lastUs))
        oldest = i;
    if (open_[oldest]->active) Keep(TakeOpenMatch(*open_[oldest]));
    open_[oldest]->station = key;
    return *open_[oldest];
  }
  open_.push_back(std::make_unique<OpenMatch>());
  open_.back()->station = key;
  return *open_.back();
}

MatchGatherer::OpenMatch& MatchGatherer::Open(const StationStamp& station, timeval when) {
  OpenMatch& open = OpenOf(station);
  if (!open.active) {
    open.active = true;
    open.announced = false;
    open.startUs = platform::ToMicros(when);
    open.lastUs = open.startUs;
    open.mode = kModeNone;
    open.opponent[0] = '\0';
    open.port = 0;
    open.location[0] = '\0';
    open.networkOperator = AddressOperator{};
    open.latency.Clear();
    open.failures.Clear();
    open.loss.Clear();
    open.fluctuations.Clear();
    open.lossLines = 0;
  }
  return open;
}

void MatchGatherer::Touch(OpenMatch& open, timeval when) {
  const int64_t us = platform::ToMicros(when);
  if (us > open.lastUs) open.lastUs = us;
}

void MatchGatherer::Handle(const MatchAnnounced& r) {
  if (!Wanted(r.station)) return;
  std::shared_ptr<GatheredMatch> replaced;
  {
    std::lock_guard<std::mutex> lock(openLock_);
    // The same match announced again (its location looked up anew) goes on; another one, whose
    // predecessor never reported its end, starts afresh.
    OpenMatch& before = OpenOf(r.station);
    if (before.active && before.announced &&
        (before.mode != r.mode || std::strncmp(before.opponent, r.opponent, sizeof before.opponent) != 0))
      replaced = TakeOpenMatch(before);
    OpenMatch& open = Open(r.station, r.when);
    open.announced = true;
    open.mode = r.mode;
    std::memcpy(open.opponent, r.opponent, sizeof open.opponent);
    open.opponent[sizeof open.opponent - 1] = '\0';
    open.port = r.opponentPort;
    std::memcpy(open.location, r.area, sizeof open.location);
    open.location[sizeof open.location - 1] = '\0';
    open.networkOperator = r.networkOperator;
    Touch(open, r.when);
  }
  if (replaced) Keep(std::move(replaced));
}

void MatchGatherer::AddLatency(const StationStamp& station, timeval when, int latencyMs) {
  if (!Wanted(station)) return;
  std::lock_guard<std::mutex> lock(openLock_);
  OpenMatch& open = Open(station, when);
  open.latency.Add(platform::ToMicros(when), latencyMs);
  Touch(open, when);
}

void MatchGatherer::Handle(const PeerLatency& r) { AddLatency(r.station, r.when, r.latencyMs); }
void MatchGatherer::Handle(const PeerLatencySample& r) { AddLatency(r.station, r.when, r.latencyMs); }
void MatchGatherer::Handle(const ProbeSample& r) { AddLatency(r.station, r.when, r.latencyMs); }

void MatchGatherer::Handle(const ProbeFailed& r) {
  if (!Wanted(r.station)) return;
  std::lock_guard<std::mutex> lock(openLock_);
  OpenMatch& open = Open(r.station, r.when);
  open.failures.Add(platform::ToMicros(r.when), 0);
  Touch(open, r.when);
}

void MatchGatherer::Handle(const LatencyFluctuation& r) {
  if (!Wanted(r.station)) return;
  std::lock_guard<std::mutex> lock(openLock_);
  OpenMatch& open = Open(r.station, r.when);
  open.fluctuations.Add(platform::ToMicros(r.when), r.latencyMs);
  Touch(open, r.when);
}

void MatchGatherer::Handle(const LossReport& r) {
  if (!Wanted(r.station)) return;
  std::lock_guard<std::mutex> lock(openLock_);
  OpenMatch& open = Open(r.station, r.when);
  // Hundredths of a percent: the rate as the event stream rounds it.
  const int32_t hundredths = static_cast<int32_t>(std::lround(static_cast<double>(r.lossPercent) * 100.0));
  open.loss.Add(platform::ToMicros(r.when), hundredths, r.line);
  if (r.line) ++open.lossLines;
  Touch(open, r.when);
}

void MatchGatherer::Handle(const MatchEnded& r) {
  if (!Wanted(r.station)) return;
  std::shared_ptr<GatheredMatch> match;
  {
    std::lock_guard<std::mutex> lock(openLock_);
    // An end without records before it (a match picked up quietly and ended at once) still has its row.
    OpenMatch& open = Open(r.station, r.when);
    Touch(open, r.when);
    match = TakeOpenMatch(open);
  }
  match->endUs = platform::ToMicros(r.when);
  if (match->endUs < match->startUs) match->startUs = match->endUs;
  match->mode = r.mode;
  match->opponent = Text(r.opponent);
  match->port = r.opponentPort;
  match->location = Text(r.area);
  match->networkOperator = r.networkOperator;
  match->ended = true;
  match->logged = r.logged;
  match->reason = r.reason;
  match->summary = r.summary;
  std::memcpy(match->histogram, r.latencyHistogram, sizeof match->histogram);
  Keep(std::move(match));
}

void MatchGatherer::CloseOpenMatch() {
  std::vector<std::shared_ptr<GatheredMatch>> matches;
  {
    std::lock_guard<std::mutex> lock(openLock_);
    // In the order they began.
    std::vector<OpenMatch*> active;
    for (const std::unique_ptr<OpenMatch>& open : open_)
      if (open->active) active.push_back(open.get());
    std::stable_sort(active.begin(), active.end(),
                     [](const OpenMatch* a, const OpenMatch* b) { return a->startUs < b->startUs; });
    for (OpenMatch* open : active) matches.push_back(TakeOpenMatch(*open));
  }
  for (std::shared_ptr<GatheredMatch>& match : matches) Keep(std::move(match));
}

std::shared_ptr<GatheredMatch> MatchGatherer::TakeOpenMatch(OpenMatch& open) {
  auto match = std::make_shared<GatheredMatch>();
  match->station = open.station;
  match->startUs = open.startUs;
  match->endUs = open.lastUs;
  match->mode = open.mode;
  match->opponent = Text(open.opponent);
  match->port = open.port;
  match->location = Text(open.location);
  match->networkOperator = open.networkOperator;
  match->latency = Copy(open.latency);
  match->failures = Copy(open.failures);
  match->loss = Copy(open.loss);
  match->fluctuations = Copy(open.fluctuations);
  match->latencyCount = open.latency.Added();
  match->failureCount = open.failures.Added();
  match->lossCount = open.loss.Added();
  match->lossLines = open.lossLines;
  match->fluctuationCount = open.fluctuations.Added();
  open.active = false;
  return match;
}

void MatchGatherer::Keep(std::shared_ptr<GatheredMatch> match) {
  // --hide-addresses: the page names the opponent's or server's network and place only.
  if (hideAddresses_) match->opponent = kHiddenAddress;
  std::lock_guard<std::mutex> lock(finishedLock_);
  if (finished_.size() == kGatheredMatchesMax) {
    finished_.erase(finished_.begin());
    ++leftOut_;
  }
  finished_.push_back(std::move(match));
}

GatheredMatches MatchGatherer::Finished() const {
  std::lock_guard<std::mutex> lock(finishedLock_);
  return finished_;
}

uint64_t MatchGatherer::LeftOut() const {
  std::lock_guard<std::mutex> lock(finishedLock_);
  return leftOut_;
}

}  // namespace vantor
