// The scan slot and the servers scanned lately, on the program's clock so tests and replays drive it.
#include "probe/scan_gate.h"

#include <cstdint>
#include <cstring>

#include "platform/clock.h"

namespace vantor {
namespace {

bool Fits(const char* address) { return std::strlen(address) < kScanAddressSize; }

int64_t NowUs() { return platform::ToMicros(platform::Now()); }

// No start yet: a time so long ago that no hour holds it.
constexpr int64_t kNeverUs = INT64_MIN / 2;

}  // namespace

ScanGate::ScanGate(int64_t holdOffMs, size_t remembered, size_t perHour)
    : holdOffUs_(holdOffMs * 1000), servers_(remembered), automaticStartsUs_(perHour, kNeverUs) {}

// A clock set back counts as the hold-off being over: one scan more rather than none for hours.
bool ScanGate::HeldOff(const ScannedServer& server, int64_t nowUs) const {
  const int64_t since = nowUs - server.scannedAtUs;
  return since >= 0 && since < holdOffUs_;
}

// The oldest of the last perHour starts lies within the hour. A clock set back counts as the hour
// being over, as for the hold-off.
bool ScanGate::HourFull(int64_t nowUs) const {
  if (automaticStartsUs_.empty()) return true;
  const int64_t since = nowUs - automaticStartsUs_[nextStart_];
  return since >= 0 && since < kAutomaticScanPeriodMs * 1000;
}

ScanGate::ScannedServer* ScanGate::Find(const char* address) {
  for (ScannedServer& server : servers_)
    if (server.address[0] != '\0' && std::strcmp(server.address, address) == 0) return &server;
  return nullptr;
}

void ScanGate::Take(const char* address, int64_t nowUs) {
  running_ = true;
  scanned_[0] = '\0';
  if (!Fits(address) || address[0] == '\0' || servers_.empty()) return;
  std::memcpy(scanned_, address, std::strlen(address) + 1);
  ScannedServer* server = Find(address);
  if (server == nullptr) {
    // An unused place, else the server scanned longest ago.
    server = &servers_.front();
    for (ScannedServer& candidate : servers_) {
      if (candidate.address[0] == '\0') {
        server = &candidate;
        break;
      }
      if (candidate.scannedAtUs < server->scannedAtUs) server = &candidate;
    }
    std::memcpy(server->address, address, std::strlen(address) + 1);
  }
  server->scannedAtUs = nowUs;
  server->findings.reset();
}

bool ScanGate::TryStartAutomatic(const char* address, std::optional<ScanFindings>* earlier) {
  if (earlier != nullptr) earlier->reset();
  if (address == nullptr || !Fits(address)) return false;
  const int64_t nowUs = NowUs();
  std::lock_guard<std::mutex> held(lock_);
  if (const ScannedServer* server = Find(address); server != nullptr && HeldOff(*server, nowUs)) {
    if (earlier != nullptr) *earlier = server->findings;
    return false;
  }
  if (running_ || playersWaiting_ > 0 || HourFull(nowUs)) return false;
  Take(address, nowUs);
  automaticStartsUs_[nextStart_] = nowUs;
  nextStart_ = (nextStart_ + 1) % automaticStartsUs_.size();
  return true;
}

void ScanGate::StartManual(const char* address) {
  std::unique_lock<std::mutex> held(lock_);
  ++playersWaiting_;
  freed_.wait(held, [this] { return !running_; });
  --playersWaiting_;
  Take(address != nullptr ? address : "", NowUs());
}

void ScanGate::RecordFindings(const ScanFindings& findings) {
  std::lock_guard<std::mutex> held(lock_);
  if (ScannedServer* server = Find(scanned_); server != nullptr && scanned_[0] != '\0') server->findings = findings;
}

void ScanGate::Finish() {
  {
    std::lock_guard<std::mutex> held(lock_);
    running_ = false;
  }
  freed_.notify_all();
}

void ScanGate::WaitUntilIdle() {
  std::unique_lock<std::mutex> held(lock_);
  freed_.wait(held, [this] { return !running_; });
}

void ScanGate::ForgetServers() {
  std::lock_guard<std::mutex> held(lock_);
  for (ScannedServer& server : servers_) server = ScannedServer{};
  for (int64_t& start : automaticStartsUs_) start = kNeverUs;
}

size_t ScanGate::RememberedCount() const {
  std::lock_guard<std::mutex> held(lock_);
  size_t count = 0;
  for (const ScannedServer& server : servers_) count += server.address[0] != '\0';
  return count;
}

int ScanGate::PlayersWaiting() const {
  std::lock_guard<std::mutex> held(lock_);
  return playersWaiting_;
}

// Every scan's thread has ended before the program does: the monitor's end stops and waits for them.
ScanGate& ServerScanGate() {
  static ScanGate gate(kRescanHoldOffMs, kRememberedServers);
  return gate;
}

}  // namespace vantor
