// Large tables that are mostly empty: which parts were written since the last clear, and clearing only those.
//
// A table is an anonymous mapping that reads as zero ("nothing recorded") wherever nothing was written. Its
// writer marks the part it wrote in a bit mask; a clear takes the marks and either zeroes the few marked
// parts in place (no system call, the pages stay) or hands the marked pages back to the kernel. However a
// write and a clear on other threads interleave, a written value is either cleared or still marked for the
// next clear: the writer marks after it writes, with a full fence between, and the clear takes the marks
// before it clears.
#pragma once

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vantor::platform {

// A table of bytes that reads as zero, with only the pages written taking memory; nullptr when the
// system has no room for it.
void* MapZeroedTable(size_t bytes);

// Gives back a table MapZeroedTable made, of the same size.
void UnmapTable(void* table, size_t bytes);

// Marks bit in mask once the write it stands for is made.
inline void MarkWritten(std::atomic<uint64_t>& mask, uint64_t bit) {
  // Without the fence the write could still be on its way while an old mark is seen and a clear runs.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if ((mask.load(std::memory_order_relaxed) & bit) == 0) mask.fetch_or(bit, std::memory_order_seq_cst);
}

// Takes every mark of mask, leaving it empty.
inline uint64_t TakeMarks(std::atomic<uint64_t>& mask) {
  if (mask.load(std::memory_order_relaxed) == 0) return 0;
  return mask.exchange(0, std::memory_order_seq_cst);
}

// Leaves a function out of a fuzz build's coverage, where the compare hooks on its loops would cost more
// than the work and teach the fuzzer nothing.
#if defined(__clang__)
#define VANTOR_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define VANTOR_NO_COVERAGE
#endif

// Zeroes count values in place, each with a whole store, as other threads may read them meanwhile.
template <typename T>
VANTOR_NO_COVERAGE void ZeroInPlace(T* first, size_t count) {
  for (size_t i = 0; i < count; ++i) std::atomic_ref<T>(first[i]).store(0, std::memory_order_relaxed);
}

// Hands pages back to the kernel; they read as zero afterwards. False when the kernel refused (a stretch
// that is not whole pages of this system): the caller zeroes it in place instead.
#ifdef _WIN32
// Windows can hand pages back only by making them inaccessible for a moment, which a reader on another
// thread would meet: the pages are always zeroed in place.
inline bool ReleasePages(void*, size_t) { return false; }
#else
inline bool ReleasePages(void* first, size_t bytes) { return madvise(first, bytes, MADV_DONTNEED) == 0; }
#endif

}  // namespace vantor::platform
