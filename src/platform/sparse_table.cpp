// Zeroed tables whose untouched pages cost nothing: an anonymous mapping, or reserved and committed
// virtual memory on Windows (committed pages take memory only once touched).
#include "platform/sparse_table.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantor::platform {

#ifdef _WIN32

void* MapZeroedTable(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

void UnmapTable(void* table, size_t) { VirtualFree(table, 0, MEM_RELEASE); }

#else

void* MapZeroedTable(size_t bytes) {
  void* table = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return table == MAP_FAILED ? nullptr : table;
}

void UnmapTable(void* table, size_t bytes) { munmap(table, bytes); }

#endif

}  // namespace vantor::platform
