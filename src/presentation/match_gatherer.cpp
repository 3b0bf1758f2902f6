// Keeps each match's records in fixed room while it runs and hands the finished match to the list.
#include "presentation/match_gatherer.h"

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

}  // namespace

struct MatchGatherer::OpenMatch {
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

MatchGatherer::MatchGatherer() : open_(std::make_unique<OpenMatch>()) {}
MatchGatherer::~MatchGatherer() = default;

MatchGatherer::OpenMatch& MatchGatherer::Open(timeval when) {
  OpenMatch& open = *open_;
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

void MatchGatherer::Touch(timeval when) {
  const int64_t us = platform::ToMicros(when);
  if (us > open_->lastUs) open_->lastUs = us;
}

void MatchGatherer::Handle(const MatchAnnounced& r) {
  std::shared_ptr<GatheredMatch> replaced;
  {
    std::lock_guard<std::mutex> lock(openLock_);
    // The same match announced again (its location looked up anew) goes on; another one, whose
    // predecessor never reported its end, starts afresh.
    if (open_->active && open_->announced &&
        (open_->mode != r.mode || std::strncmp(open_->opponent, r.opponent, sizeof open_->opponent) != 0))
      replaced = TakeOpenMatch();
    OpenMatch& open = Open(r.when);
    open.announced = true;
    open.mode = r.mode;
    std::memcpy(open.opponent, r.opponent, sizeof open.opponent);
    open.opponent[sizeof open.opponent - 1] = '\0';
    open.port = r.opponentPort;
    std::memcpy(open.location, r.area, sizeof open.location);
    open.location[sizeof open.location - 1] = '\0';
    open.networkOperator = r.networkOperator;
    Touch(r.when);
  }
  if (replaced) Keep(std::move(replaced));
}

void MatchGatherer::AddLatency(timeval when, int latencyMs) {
  std::lock_guard<std::mutex> lock(openLock_);
  Open(when).latency.Add(platform::ToMicros(when), latencyMs);
  Touch(when);
}

void MatchGatherer::Handle(const PeerLatency& r) { AddLatency(r.when, r.latencyMs); }
void MatchGatherer::Handle(const PeerLatencySample& r) { AddLatency(r.when, r.latencyMs); }
void MatchGatherer::Handle(const ProbeSample& r) { AddLatency(r.when, r.latencyMs); }

void MatchGatherer::Handle(const ProbeFailed& r) {
  std::lock_guard<std::mutex> lock(openLock_);
  Open(r.when).failures.Add(platform::ToMicros(r.when), 0);
  Touch(r.when);
}

void MatchGatherer::Handle(const LatencyFluctuation& r) {
  std::lock_guard<std::mutex> lock(openLock_);
  Open(r.when).fluctuations.Add(platform::ToMicros(r.when), r.latencyMs);
  Touch(r.when);
}

void MatchGatherer::Handle(const LossReport& r) {
  std::lock_guard<std::mutex> lock(openLock_);
  OpenMatch& open = Open(r.when);
  // Hundredths of a percent: the rate as the event stream rounds it.
  const int32_t hundredths = static_cast<int32_t>(std::lround(static_cast<double>(r.lossPercent) * 100.0));
  open.loss.Add(platform::ToMicros(r.when), hundredths, r.line);
  if (r.line) ++open.lossLines;
  Touch(r.when);
}

void MatchGatherer::Handle(const MatchEnded& r) {
  std::shared_ptr<GatheredMatch> match;
  {
    std::lock_guard<std::mutex> lock(openLock_);
    // An end without records before it (a match picked up quietly and ended at once) still has its row.
    Open(r.when);
    Touch(r.when);
    match = TakeOpenMatch();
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
  std::shared_ptr<GatheredMatch> match;
  {
    std::lock_guard<std::mutex> lock(openLock_);
    if (!open_->active) return;
    match = TakeOpenMatch();
  }
  Keep(std::move(match));
}

std::shared_ptr<GatheredMatch> MatchGatherer::TakeOpenMatch() {
  OpenMatch& open = *open_;
  auto match = std::make_shared<GatheredMatch>();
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
