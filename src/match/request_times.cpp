// The request time table: a pool of pages in an anonymous mapping, handed to stations as they write.
#include "match/request_times.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sparse_table.h"

namespace vantor {
namespace {

// A clear with few pages zeroes them in place; with many, it hands them back to the system.
constexpr uint32_t kPagesZeroedInPlace = 16;

}  // namespace

RequestTable::RequestTable(size_t stations)
    : stations_(stations),
      directory_(stations * kPagesPerStation, kNoPage),
      heldFor_(kPoolPages, 0),
      next_(kPoolPages, kNoPage),
      firstOwned_(stations, kNoPage),
      ownedCount_(stations, 0) {
  // An anonymous mapping: untouched pages cost nothing and read as zero ("no request").
  void* pool = platform::MapZeroedTable(kPoolPages * kPageBytes);
  if (pool == nullptr) {
    std::perror("request time table");
    std::abort();
  }
  pool_ = static_cast<int32_t*>(pool);
  ResetFreePages();
}

RequestTable::~RequestTable() { platform::UnmapTable(pool_, kPoolPages * kPageBytes); }

void RequestTable::ResetFreePages() {
  // Handed out from the start of the pool on, so that one station's pages lie side by side.
  for (size_t page = 0; page < kPoolPages; ++page)
    next_[page] = page + 1 < kPoolPages ? static_cast<uint16_t>(page + 1) : kNoPage;
  firstFree_ = 0;
  pagesInUse_ = 0;
}

void RequestTable::Set(size_t station, uint32_t index, int32_t micros) {
  const size_t held = station * kPagesPerStation + ((index & kIndexMask) >> kPageShift);
  uint16_t page = directory_[held];
  if (page == kNoPage) {
    if (micros == 0 || firstFree_ == kNoPage) return;
    page = firstFree_;
    firstFree_ = next_[page];
    next_[page] = firstOwned_[station];
    firstOwned_[station] = page;
    ++ownedCount_[station];
    heldFor_[page] = static_cast<uint32_t>(held);
    directory_[held] = page;
    ++pagesInUse_;
  }
  pool_[static_cast<size_t>(page) * kEntriesPerPage + (index & kEntryMask)] = micros;
}

void RequestTable::ClearStation(size_t station) {
  const uint32_t owned = ownedCount_[station];
  if (owned == 0) return;
  char* const pool = reinterpret_cast<char*>(pool_);
  const bool many = owned > kPagesZeroedInPlace;
  // The station holds every page in use: the pages between its lowest and its highest are its own or free
  // (zero), and go back in one call (each call costs a flush of the processors' address caches).
#ifdef _WIN32
  const bool atOnce = false;  // pages are zeroed in place there (sparse_table.h)
#else
  const bool atOnce = many && owned == pagesInUse_;
#endif
  uint16_t lowest = kNoPage;
  uint16_t highest = 0;
  for (uint16_t page = firstOwned_[station]; page != kNoPage;) {
    const uint16_t next = next_[page];
    directory_[heldFor_[page]] = kNoPage;
    char* const bytes = pool + static_cast<size_t>(page) * kPageBytes;
    if (atOnce) {
      if (page < lowest) lowest = page;
      if (page > highest) highest = page;
    } else {
      if (!many || !platform::ReleasePages(bytes, kPageBytes)) std::memset(bytes, 0, kPageBytes);
      next_[page] = firstFree_;
      firstFree_ = page;
    }
    page = next;
  }
  firstOwned_[station] = kNoPage;
  ownedCount_[station] = 0;
  if (!atOnce) {
    pagesInUse_ -= owned;
    return;
  }
  const size_t first = static_cast<size_t>(lowest) * kPageBytes;
  const size_t bytes = (static_cast<size_t>(highest) + 1) * kPageBytes - first;
  if (!platform::ReleasePages(pool + first, bytes)) std::memset(pool + first, 0, bytes);
  ResetFreePages();
}

}  // namespace vantor
