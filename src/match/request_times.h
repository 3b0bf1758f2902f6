// When each station's own requests were captured, so that the response to each can be timed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantor {

inline constexpr uint32_t kRequestTableEntries = 1u << 24;

// One table for every station's requests, keyed by the station's slot and the 24-bit request index. The
// index space is cut into pages; a station is handed a page of the shared pool when it first writes into
// it, and gives its pages back when its match starts afresh or it is forgotten. The pool holds one whole
// index space, so a station alone can write every index, as with a table of its own; stations together
// share that room (a write that finds no free page is left out: that request is not timed). Recording
// and finding a request are two reads; nothing allocates once the table is built. 0 means no request
// recorded. The owner thread alone uses it.
class RequestTable {
 public:
  explicit RequestTable(size_t stations);
  ~RequestTable();
  RequestTable(const RequestTable&) = delete;
  RequestTable& operator=(const RequestTable&) = delete;

  // Microseconds of the capture time of the station's request with this index, or 0.
  int32_t Get(size_t station, uint32_t index) const {
    const uint16_t page = directory_[station * kPagesPerStation + ((index & kIndexMask) >> kPageShift)];
    return page == kNoPage ? 0 : pool_[static_cast<size_t>(page) * kEntriesPerPage + (index & kEntryMask)];
  }
  void Set(size_t station, uint32_t index, int32_t micros);
  // Forgets every request of the station.
  void ClearStation(size_t station);
  // Pages handed to stations now.
  size_t PagesInUse() const { return pagesInUse_; }
  size_t Stations() const { return stations_; }

  static constexpr uint32_t kPageShift = 12;
  static constexpr uint32_t kEntriesPerPage = 1u << kPageShift;  // 16 KiB of entries

 private:
  static constexpr uint32_t kIndexMask = kRequestTableEntries - 1;
  static constexpr uint32_t kEntryMask = kEntriesPerPage - 1;
  static constexpr size_t kPagesPerStation = kRequestTableEntries / kEntriesPerPage;
  static constexpr size_t kPoolPages = kPagesPerStation;
  static constexpr size_t kPageBytes = kEntriesPerPage * sizeof(int32_t);
  static constexpr uint16_t kNoPage = 0xFFFF;

  void ResetFreePages();

  size_t stations_;
  int32_t* pool_;
  // Per station, which pool page holds each of its pages of indexes (kNoPage: none).
  std::vector<uint16_t> directory_;
  // Per pool page, the station page it holds (station * kPagesPerStation + page), for the clear.
  std::vector<uint32_t> heldFor_;
  // Per pool page, the next page of the same list: a station's own, or the free pages.
  std::vector<uint16_t> next_;
  std::vector<uint16_t> firstOwned_;  // per station
  std::vector<uint32_t> ownedCount_;  // per station
  uint16_t firstFree_ = kNoPage;
  size_t pagesInUse_ = 0;
};

}  // namespace vantor
