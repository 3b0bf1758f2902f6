// Which server scans may start: one at a time for the whole program, and no automatic rescan of a
// server scanned a few minutes ago.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace vantor {

// A scan is 3,000 connection attempts to one address, and the address comes from a datagram anyone
// can forge: announcements alone must never make the monitor scan often or scan many at once.
inline constexpr int64_t kRescanHoldOffMs = 5 * 60 * 1000;
inline constexpr size_t kRememberedServers = 64;
// Automatic scans in any hour, whatever the servers: an evening's matches, not a stream of scans.
inline constexpr size_t kAutomaticScansPerHour = 6;
inline constexpr int64_t kAutomaticScanPeriodMs = 60 * 60 * 1000;
// Room for any address text a scan can take, with its end mark.
inline constexpr size_t kScanAddressSize = 64;

// What a finished scan found: the matches the server holds, and the highest open port among them.
struct ScanFindings {
  int32_t openCount = 0;
  int32_t highestOpenPort = 0;
};

class ScanGate {
 public:
  // holdOffMs on the program's clock; at most remembered servers are kept, the longest ago scanned
  // forgotten first; at most perHour automatic scans start in any kAutomaticScanPeriodMs.
  ScanGate(int64_t holdOffMs, size_t remembered, size_t perHour = kAutomaticScansPerHour);
  ScanGate(const ScanGate&) = delete;
  ScanGate& operator=(const ScanGate&) = delete;

  // The scan a relayed match's announcement asks for. True when it may start: no scan runs, none of
  // the player's waits, address was not scanned within the hold-off, and fewer than perHour automatic
  // scans started in the last hour. The caller then holds the one scan slot until Finish. When the server was scanned lately and that scan finished, *earlier
  // gets its findings.
  bool TryStartAutomatic(const char* address, std::optional<ScanFindings>* earlier = nullptr);

  // The scan the player types: waits for a running scan to end, then takes the slot. The hold-off
  // does not apply; the player asked.
  void StartManual(const char* address);

  // The address the slot holder scans (valid until Finish; empty for a text too long to keep).
  const char* ScannedAddress() const { return scanned_; }

  // What the running scan found, kept with its server for the hold-off. Only the slot holder calls this.
  void RecordFindings(const ScanFindings& findings);

  // Gives the slot back.
  void Finish();

  // Waits until no scan holds the slot.
  void WaitUntilIdle();

  // Forgets every scanned server and the automatic scans of the last hour (the slot is left as it is).
  void ForgetServers();

  size_t RememberedCount() const;
  int PlayersWaiting() const;

 private:
  struct ScannedServer {
    char address[kScanAddressSize] = "";
    int64_t scannedAtUs = 0;
    std::optional<ScanFindings> findings;
  };

  void Take(const char* address, int64_t nowUs);  // under lock_
  ScannedServer* Find(const char* address);       // under lock_
  bool HeldOff(const ScannedServer& server, int64_t nowUs) const;
  bool HourFull(int64_t nowUs) const;             // under lock_

  const int64_t holdOffUs_;
  mutable std::mutex lock_;
  std::condition_variable freed_;
  bool running_ = false;
  int playersWaiting_ = 0;
  char scanned_[kScanAddressSize] = "";
  std::vector<ScannedServer> servers_;     // sized once; empty address: unused
  std::vector<int64_t> automaticStartsUs_;  // sized once: the last perHour automatic starts, a ring
  size_t nextStart_ = 0;                    // the ring's oldest entry, overwritten next
};

// Gives the slot back when it goes, however the scan ends.
class HeldScanSlot {
 public:
  explicit HeldScanSlot(ScanGate& gate) : gate_(gate) {}
  ~HeldScanSlot() { gate_.Finish(); }
  HeldScanSlot(const HeldScanSlot&) = delete;
  HeldScanSlot& operator=(const HeldScanSlot&) = delete;

 private:
  ScanGate& gate_;
};

// The program's one gate.
ScanGate& ServerScanGate();

}  // namespace vantor
