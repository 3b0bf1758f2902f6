// When the player's own requests were captured, so that the response to each can be timed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vantor {

inline constexpr uint32_t kRequestTableEntries = 1u << 24;

// One entry per 24-bit request index, so recording and finding a request is one access; 0 means no
// request recorded. A match start clears it.
class RequestTimes {
 public:
  RequestTimes();
  ~RequestTimes();
  RequestTimes(const RequestTimes&) = delete;
  RequestTimes& operator=(const RequestTimes&) = delete;

  // Microseconds of the capture time of the request with this index, or 0.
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

}  // namespace vantor
