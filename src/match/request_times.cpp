// The request time table: an anonymous mapping written sparsely and cleared by the pages written.
#include "match/request_times.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

#include "platform/sparse_table.h"

namespace vantor {
namespace {

// A match start with few pages written zeroes them in place; with many, it hands them back at once.
constexpr size_t kPagesZeroedInPlace = 16;

}  // namespace

RequestTimes::RequestTimes() {
  // An anonymous mapping: untouched pages cost nothing and read as zero ("no request").
  void* table = platform::MapZeroedTable(kTableBytes);
  if (table == nullptr) {
    std::perror("request time table");
    std::abort();
  }
  table_ = static_cast<int32_t*>(table);
}

RequestTimes::~RequestTimes() { platform::UnmapTable(table_, kTableBytes); }

int32_t RequestTimes::Get(uint32_t index) const {
  return std::atomic_ref<int32_t>(table_[index & (kRequestTableEntries - 1)]).load(std::memory_order_relaxed);
}

void RequestTimes::Set(uint32_t index, int32_t micros) {
  const uint32_t entry = index & (kRequestTableEntries - 1);
  std::atomic_ref<int32_t>(table_[entry]).store(micros, std::memory_order_relaxed);
  const uint32_t page = entry / kEntriesPerPage;
  const uint32_t word = page / 64;
  platform::MarkWritten(writtenPages_[word], uint64_t{1} << (page % 64));
  platform::MarkWritten(writtenPageWords_[word / 64], uint64_t{1} << (word % 64));
}

void RequestTimes::ClearAll() {
  // The marks are taken first, the words before their pages (the reverse of the order they are set in).
  struct WrittenWord {
    size_t word;
    uint64_t pages;
  };
  WrittenWord taken[kPageWords];
  size_t words = 0;
  size_t pages = 0;
  for (size_t group = 0; group < kPageWords / 64; ++group) {
    for (uint64_t marks = platform::TakeMarks(writtenPageWords_[group]); marks != 0; marks &= marks - 1) {
      const size_t word = group * 64 + static_cast<size_t>(std::countr_zero(marks));
      taken[words] = {word, platform::TakeMarks(writtenPages_[word])};
      pages += static_cast<size_t>(std::popcount(taken[words].pages));
      ++words;
    }
  }
  char* const table = reinterpret_cast<char*>(table_);
  constexpr size_t kWordBytes = 64 * kTablePageBytes;
  const auto zeroMarkedPages = [table](const WrittenWord& written) {
    for (uint64_t bits = written.pages; bits != 0; bits &= bits - 1) {
      const size_t page = written.word * 64 + static_cast<size_t>(std::countr_zero(bits));
      platform::ZeroInPlace(reinterpret_cast<int32_t*>(table + page * kTablePageBytes), kEntriesPerPage);
    }
  };
  if (pages <= kPagesZeroedInPlace) {
    for (size_t i = 0; i < words; ++i) zeroMarkedPages(taken[i]);
    return;
  }
  // Many pages: the stretch from the first marked page's 64 to the last's goes back in one call. A page
  // handed back costs little; every call costs a flush of the processors' address caches.
  const size_t firstWord = taken[0].word;
  const size_t endWord = taken[words - 1].word + 1;
  if (!platform::ReleasePages(table + firstWord * kWordBytes, (endWord - firstWord) * kWordBytes))
    for (size_t i = 0; i < words; ++i) zeroMarkedPages(taken[i]);
}

}  // namespace vantor
