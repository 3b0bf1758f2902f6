// Keeps every station's card, the run's matches, the recent events and the figures, and hands them out.
#include "serve/live_view.h"

#include <chrono>

#include "presentation/event_table.h"

namespace vantor {
namespace {

void AppendQuoted(std::string* out, const std::string& text) {
  // Station texts are addresses made safe by the encoder's rules; only the quote and the backslash need care.
  *out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') *out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) *out += c;
  }
  *out += '"';
}

}  // namespace

LiveView::LiveView(LiveViewSettings settings) : settings_(std::move(settings)), ring_(kRecentEvents) {
  figures_.version = settings_.version;
  figures_.source = settings_.source;
}

StationFigures* LiveView::Place(const std::string& station, CardPart part, std::string line, uint64_t id) {
  if (part == CardPart::kEnd) {
    matches_.push_front(line);
    if (matches_.size() > kMatchesKept) matches_.pop_back();
  }
  // Events before the first announcement (a speed test, the capture's drops) belong to no station's card.
  if (station.empty()) return nullptr;
  auto found = stations_.find(station);
  if (found == stations_.end()) {
    if (part != CardPart::kAnnouncement) return nullptr;
    ForgetIdleStations();
    found = stations_.emplace(station, Station{}).first;
  }
  Station& card = found->second;
  card.lastChange = id;
  switch (part) {
    case CardPart::kAnnouncement:
      card.announced = std::move(line);
      card.scan.clear();
      card.events.clear();
      break;
    case CardPart::kEnd:
      card.announced.clear();
      card.scan.clear();
      card.events.clear();
      break;
    case CardPart::kScan:
      card.scan = std::move(line);
      break;
    case CardPart::kMatchEvent:
      if (card.announced.empty()) break;
      card.events.push_back(std::move(line));
      if (card.events.size() > kStationMatchEvents) card.events.pop_front();
      break;
  }
  return &figures_.stations[station];
}

// Makes room for one more station: the one changed longest ago without a match goes, with its figures.
void LiveView::ForgetIdleStations() {
  if (stations_.size() < kStationsKept) return;
  auto oldest = stations_.end();
  for (auto it = stations_.begin(); it != stations_.end(); ++it)
    if (it->second.announced.empty() &&
        (oldest == stations_.end() || it->second.lastChange < oldest->second.lastChange))
      oldest = it;
  if (oldest == stations_.end()) oldest = stations_.begin();
  figures_.stations.erase(oldest->first);
  stations_.erase(oldest);
}

void LiveView::Count(StationFigures& f, const MatchAnnounced& record) {
  f.matchOn = true;
  f.mode = record.mode;
  f.latencyMs = -1;
  f.lossPercent = -1.0;
  f.serverMatches = -1;
}

void LiveView::Count(StationFigures& f, const MatchEnded& record) {
  f.matchOn = false;
  f.mode = record.mode;
  ++f.ended[{ModeOfWord(ModeWord(record.mode)), record.logged}];
}

void LiveView::Count(StationFigures& f, const PeerLatency& record) {
  f.latencyMs = record.latencyMs;
  f.Observe(record.latencyMs);
}

void LiveView::Count(StationFigures& f, const PeerLatencySample& record) {
  f.latencyMs = record.latencyMs;
  f.Observe(record.latencyMs);
}

void LiveView::Count(StationFigures& f, const ServerLatencyFirst& record) { f.latencyMs = record.latencyMs; }

void LiveView::Count(StationFigures& f, const ProbeSample& record) {
  f.latencyMs = record.latencyMs;
  f.Observe(record.latencyMs);
}

void LiveView::Count(StationFigures& f, const ProbeFailed&) { ++f.probesFailed; }

void LiveView::Count(StationFigures& f, const LossReport& record) { f.lossPercent = record.lossPercent; }

void LiveView::Count(StationFigures& f, const ScanResult& record) {
  ++f.scans;
  f.serverMatches = record.openCount;
}

std::string LiveView::StateJson() const {
  std::string out = "{\"schema\":1,\"language\":";
  out += settings_.chinese ? "\"zh\"" : "\"en\"";
  out += ",\"hide_addresses\":";
  out += settings_.style.hideAddresses ? "true" : "false";
  std::lock_guard<std::mutex> lock(lock_);
  out += ",\"last_event_id\":" + std::to_string(ring_.LastId()) + ",\"stations\":[";
  bool first = true;
  for (const auto& [name, card] : stations_) {
    if (!first) out += ',';
    first = false;
    out += "{\"station\":";
    AppendQuoted(&out, name);
    out += ",\"events\":[";
    bool firstEvent = true;
    auto add = [&](const std::string& line) {
      if (line.empty()) return;
      if (!firstEvent) out += ',';
      firstEvent = false;
      out += line;
    };
    add(card.announced);
    add(card.scan);
    for (const std::string& line : card.events) add(line);
    out += "]}";
  }
  out += "],\"matches\":[";
  for (size_t i = 0; i < matches_.size(); ++i) {
    if (i > 0) out += ',';
    out += matches_[i];
  }
  out += "]}";
  return out;
}

std::vector<NumberedEvent> LiveView::EventsAfter(uint64_t after, size_t most, bool* gap) const {
  std::lock_guard<std::mutex> lock(lock_);
  return ring_.After(after, most, gap);
}

uint64_t LiveView::LastEventId() const {
  std::lock_guard<std::mutex> lock(lock_);
  return ring_.LastId();
}

bool LiveView::WaitForEventAfter(uint64_t after, int timeoutMs, const std::stop_token& stop) const {
  std::unique_lock<std::mutex> lock(lock_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [&] { return ring_.LastId() > after || stop.stop_requested(); });
  return ring_.LastId() > after;
}

void LiveView::WakeWaiters() const {
  { std::lock_guard<std::mutex> lock(lock_); }
  changed_.notify_all();
}

MonitorFigures LiveView::Figures() const {
  MonitorFigures copy;
  {
    std::lock_guard<std::mutex> lock(lock_);
    copy = figures_;
  }
  copy.webClients = clients_.load(std::memory_order_relaxed);
  copy.streamsDropped = droppedStreams_.load(std::memory_order_relaxed);
  return copy;
}

}  // namespace vantor
