// The match session's variables, their start values, MatchInit and the local address test.
#include "match/match_session.h"

#include <sys/mman.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/sparse_table.h"

namespace vantor {

std::atomic<int32_t> g_nMatchMode{kModeNone};
SharedText<kOppIPSize> g_OppIP;
std::atomic<uint16_t> g_nServerPort{0};
std::atomic<uint16_t> g_nLocalPort{0};
SharedText<kAreaNameSize> g_sAreaName;

SharedText<kOppNameSize> g_OppName{"ID"};
std::atomic<int32_t> g_OppRating{400};
std::atomic<int32_t> g_nMatchGoal{0};
std::atomic<int32_t> g_nMatchConcede{0};
std::atomic<int32_t> g_OppSignal{2};

std::atomic<int32_t> g_bPairStart{0};
std::atomic<int32_t> g_bMatchStart{0};
std::atomic<int32_t> g_bDefinatilyInPSPGame{0};
std::atomic<int32_t> g_bLogged{0};
std::atomic<int32_t> g_bNetworkFluctuation{0};
std::atomic<int32_t> g_ServerInfoPrinted{0};
std::atomic<int32_t> g_bInputMode{0};

std::atomic<int32_t> g_nRcvCount{0};
std::atomic<int32_t> g_nRoundStartID{-1};
std::atomic<float> g_fPrevLossRate{-1.0f};
std::atomic<uint8_t> g_prevIDgroup{0};
std::atomic<int32_t> g_nGIDChangedtimes{0};
SharedTime g_preTV;
SharedTime g_curTV;

std::atomic<int32_t> g_PrevLatence{-1};
std::atomic<int32_t> g_ServerStatus[kHistogramBuckets] = {};
std::atomic<int32_t> g_nPingCount{0};
std::atomic<int32_t> g_nPingSum{0};

std::atomic<int32_t> g_nOpenPort{30000};
std::atomic<int32_t> g_nHoldingMatch{0};
std::atomic<int32_t> g_PortScanFinished{0};
std::atomic<int32_t> bScanInProgress{0};

std::atomic<int32_t> g_nNetCardType{1};
std::atomic<int32_t> g_bScanServer{1};
std::atomic<int32_t> g_bReplay{0};
char g_LocalIP[kLocalIPMax][kLocalIPSize] = {};
int32_t g_nLocalIPNum = 0;

namespace {

// Every 24-bit request index has its own entry, so recording and finding a request is one access.
// The table is an anonymous mapping: untouched pages cost nothing and read as zero ("no request").
constexpr size_t kRequestTableBytes = kRequestTableEntries * sizeof(int32_t);

int32_t* MapRequestTable() {
  void* table = mmap(nullptr, kRequestTableBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
  if (table == MAP_FAILED) {
    std::perror("request time table");
    std::abort();
  }
  return static_cast<int32_t*>(table);
}

int32_t* const g_RequestTID = MapRequestTable();

// The pages written since the last clear, one bit each, and which words of those bits have any set. A
// match start clears only those pages: it zeroes a few in place, and hands many back to the kernel (with
// the untouched pages between them) instead of writing them full of zeros.
constexpr size_t kTablePageBytes = 4096;
constexpr uint32_t kEntriesPerPage = kTablePageBytes / sizeof(int32_t);
constexpr size_t kTablePages = kRequestTableBytes / kTablePageBytes;
constexpr size_t kPageWords = kTablePages / 64;
constexpr size_t kPagesZeroedInPlace = 16;
std::atomic<uint64_t> g_writtenPages[kPageWords] = {};
std::atomic<uint64_t> g_writtenPageWords[kPageWords / 64] = {};

// Characters of each local address that IsLocal compares, worked out once as the address is added:
// the local test runs for nearly every datagram.
size_t g_localComparedLength[kLocalIPMax] = {};

}  // namespace

int32_t RequestTimeGet(uint32_t index) {
  return std::atomic_ref<int32_t>(g_RequestTID[index & (kRequestTableEntries - 1)]).load(std::memory_order_relaxed);
}

void RequestTimeSet(uint32_t index, int32_t micros) {
  const uint32_t entry = index & (kRequestTableEntries - 1);
  std::atomic_ref<int32_t>(g_RequestTID[entry]).store(micros, std::memory_order_relaxed);
  const uint32_t page = entry / kEntriesPerPage;
  const uint32_t word = page / 64;
  platform::MarkWritten(g_writtenPages[word], uint64_t{1} << (page % 64));
  platform::MarkWritten(g_writtenPageWords[word / 64], uint64_t{1} << (word % 64));
}

void RequestTimeClearAll() {
  // The marks are taken first, the words before their pages (the reverse of the order they are set in).
  struct WrittenWord {
    size_t word;
    uint64_t pages;
  };
  WrittenWord taken[kPageWords];
  size_t words = 0;
  size_t pages = 0;
  for (size_t group = 0; group < kPageWords / 64; ++group) {
    for (uint64_t marks = platform::TakeMarks(g_writtenPageWords[group]); marks != 0; marks &= marks - 1) {
      const size_t word = group * 64 + static_cast<size_t>(std::countr_zero(marks));
      taken[words] = {word, platform::TakeMarks(g_writtenPages[word])};
      pages += static_cast<size_t>(std::popcount(taken[words].pages));
      ++words;
    }
  }
  char* const table = reinterpret_cast<char*>(g_RequestTID);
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

void AddLatencyToHistogram(int ms) {
  int bucket = ms / kHistogramBucketMs;
  if (bucket >= 0 && bucket < static_cast<int>(kHistogramBuckets)) g_ServerStatus[bucket].fetch_add(1);
}

void MatchInit(int mode) {
  g_OppIP.Clear();
  g_OppName.Set("ID");
  g_nMatchGoal = 0;
  g_nMatchConcede = 0;
  g_nMatchMode = mode;
  g_OppRating = 400;
  g_nHoldingMatch = 0;
  g_OppSignal = 2;
  g_bMatchStart = 0;
  g_nServerPort = 0;
  g_bPairStart = 0;
  g_nRoundStartID = -1;
  g_fPrevLossRate = -1.0f;
  g_PrevLatence = -1;
  g_nRcvCount = 0;
  g_bLogged = 0;
  g_curTV.Set(platform::Now());
  g_prevIDgroup = 0;
  g_nGIDChangedtimes = 0;
  g_nOpenPort = 30000;
  g_bNetworkFluctuation = 0;
  g_nPingCount = 0;
  g_nPingSum = 0;
  g_PortScanFinished = 0;
  g_ServerInfoPrinted = 0;
  g_bDefinatilyInPSPGame = 0;
  for (auto& bucket : g_ServerStatus) bucket = 0;
  RequestTimeClearAll();
}

int IsLocal(const char* address) {
  for (int32_t i = 0; i < g_nLocalIPNum; ++i)
    if (std::strncmp(g_LocalIP[i], address, g_localComparedLength[i]) == 0) return 1;
  return 0;
}

bool LongEnoughForTheLocalTest(const char* address) { return std::strlen(address) >= kLocalAddressMinLength; }

bool AddLocalAddress(const char* address) {
  if (g_nLocalIPNum >= static_cast<int32_t>(kLocalIPMax) || !LongEnoughForTheLocalTest(address)) return false;
  std::snprintf(g_LocalIP[g_nLocalIPNum], kLocalIPSize, "%s", address);
  g_localComparedLength[g_nLocalIPNum] = std::strlen(g_LocalIP[g_nLocalIPNum]) - 3;
  ++g_nLocalIPNum;
  return true;
}

void ClearLocalAddresses() {
  // Entries past the count were never written or were cleared before.
  for (int32_t i = 0; i < g_nLocalIPNum; ++i) {
    std::memset(g_LocalIP[i], 0, sizeof g_LocalIP[i]);
    g_localComparedLength[i] = 0;
  }
  g_nLocalIPNum = 0;
}

}  // namespace vantor
