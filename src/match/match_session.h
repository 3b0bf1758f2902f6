// The one owner of the match state: every thread changes it in one locked step and reads it as a whole.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "match/match_state.h"

namespace vantor {

inline constexpr uint32_t kRequestTableEntries = 1u << 24;

// Copies text into a fixed field, cut to fit and always terminated.
template <size_t N>
void SetText(char (&field)[N], const char* text) {
  const size_t n = text != nullptr ? strnlen(text, N - 1) : 0;
  if (n > 0) std::memcpy(field, text, n);
  std::memset(field + n, 0, N - n);
}

// How the capture was set up; fixed once start-up is done.
struct CaptureSettings {
  std::atomic<int32_t> linkType{1};  // the capture's link type (DLT_*), which says how frames begin
  std::atomic<bool> scanServers{true};  // a relayed match's server is port-scanned when announced
  // A capture file is analysed instead of a live adapter: nothing is probed or scanned, so no latency of
  // a relay server will ever be measured.
  std::atomic<bool> replaying{false};
};

// When the player's own requests were captured, by their 24-bit index: one entry each, so recording and
// finding a request is one access. The capture thread writes it; a match start clears it.
class RequestTimes {
 public:
  RequestTimes();
  ~RequestTimes();
  RequestTimes(const RequestTimes&) = delete;
  RequestTimes& operator=(const RequestTimes&) = delete;

  int32_t Get(uint32_t index) const;
  void Set(uint32_t index, int32_t micros);
  // Forgets every recorded request; hands back only the parts of the table written since the last clear.
  void ClearAll();

 private:
  static constexpr size_t kTablePageBytes = 4096;
  static constexpr size_t kTableBytes = kRequestTableEntries * sizeof(int32_t);
  static constexpr uint32_t kEntriesPerPage = kTablePageBytes / sizeof(int32_t);
  static constexpr size_t kTablePages = kTableBytes / kTablePageBytes;
  static constexpr size_t kPageWords = kTablePages / 64;

  int32_t* table_;
  // The pages written since the last clear, one bit each, and which words of those bits have any set.
  std::atomic<uint64_t> writtenPages_[kPageWords] = {};
  std::atomic<uint64_t> writtenPageWords_[kPageWords / 64] = {};
};

// The match session. The capture thread is its main writer; the supervisor, the server monitor, the scan
// and the keyboard hand it their results through Update, each one whole, and read it through Snapshot or
// Read. The lock is only ever held for the change or the copy itself, never across a wait.
class MatchSession {
 public:
  // Changes the state in one step: change(MatchState&) runs under the lock; its result is returned.
  template <class Change>
  auto Update(Change&& change) {
    std::lock_guard<std::mutex> lock(lock_);
    return change(state_);
  }
  // Reads a few values in one step without copying the whole state.
  template <class Reader>
  auto Read(Reader&& reader) const {
    std::lock_guard<std::mutex> lock(lock_);
    return reader(static_cast<const MatchState&>(state_));
  }
  // The whole state as it is now.
  MatchState Snapshot() const {
    std::lock_guard<std::mutex> lock(lock_);
    return state_;
  }

  // Single-threaded tests set up and inspect the state directly.
  MatchState& StateForTests() { return state_; }

  CaptureSettings settings;
  RequestTimes requestTimes;
  // A match ends once: on the supervisor's tick or when the capture stops, never both at the same time.
  std::mutex matchEndLock;

 private:
  mutable std::mutex lock_;
  MatchState state_;
};

// The process's one session.
MatchSession& Session();

// Adds one latency sample of ms milliseconds to the server-quality histogram (bucket ms / 50).
void AddLatencyToHistogram(MatchState& state, int ms);

// Request time table: microseconds of the capture time of each local request, by its 24-bit index;
// 0 means no request recorded. Capture thread only, apart from the clear at a new match's start.
int32_t RequestTimeGet(uint32_t index);
void RequestTimeSet(uint32_t index, int32_t micros);
// Forgets every recorded request; hands back only the parts of the table written since the last clear.
void RequestTimeClearAll();

}  // namespace vantor
