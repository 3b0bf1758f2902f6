// The match in progress, as every thread of the monitor sees it: mode, addresses, flags, meters, latency.
#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "match/shared_values.h"

namespace vantor {

// Match modes.
enum MatchMode : int32_t {
  kModeNone = 0,
  kModePeerToPeer = 1,
  kModeRelayed = 2,
  kModeBadServer = 3,
};

inline constexpr size_t kOppIPSize = 80;
inline constexpr size_t kAreaNameSize = 512;
inline constexpr size_t kOppNameSize = 52;
inline constexpr size_t kLocalIPMax = 150;
inline constexpr size_t kLocalIPSize = 150;
// Shortest local address text the local test can use: the shortest IPv4 text, "0.0.0.0". The test leaves
// out an entry's last three characters, so every entry keeps at least the four an IPv4 address keeps; a
// shorter IPv6 text such as "::1" would keep nothing and make every sender local.
inline constexpr size_t kLocalAddressMinLength = 7;
inline constexpr size_t kHistogramBuckets = 30;
inline constexpr int kHistogramBucketMs = 50;
inline constexpr uint32_t kRequestTableEntries = 1u << 24;

// Mode and parties of the match.
extern std::atomic<int32_t> g_nMatchMode;
extern SharedText<kOppIPSize> g_OppIP;        // opponent's or relay server's address text
extern std::atomic<uint16_t> g_nServerPort;   // opponent's or server's UDP port
extern std::atomic<uint16_t> g_nLocalPort;    // this machine's UDP port in the match
extern SharedText<kAreaNameSize> g_sAreaName; // location of the opponent or server

// What the player typed about the match.
extern SharedText<kOppNameSize> g_OppName;
extern std::atomic<int32_t> g_OppRating;
extern std::atomic<int32_t> g_nMatchGoal;
extern std::atomic<int32_t> g_nMatchConcede;
extern std::atomic<int32_t> g_OppSignal;  // antenna bars, 1 to 5

// How far the match has been recognised.
extern std::atomic<int32_t> g_bPairStart;
extern std::atomic<int32_t> g_bMatchStart;
extern std::atomic<int32_t> g_bDefinatilyInPSPGame;
extern std::atomic<int32_t> g_bLogged;
extern std::atomic<int32_t> g_bNetworkFluctuation;
extern std::atomic<int32_t> g_ServerInfoPrinted;
extern std::atomic<int32_t> g_bInputMode;

// Loss meters.
extern std::atomic<int32_t> g_nRcvCount;
extern std::atomic<int32_t> g_nRoundStartID;
extern std::atomic<float> g_fPrevLossRate;
extern std::atomic<uint8_t> g_prevIDgroup;
extern std::atomic<int32_t> g_nGIDChangedtimes;
extern SharedTime g_preTV;  // start of the peer-to-peer report window
extern SharedTime g_curTV;  // time of the last match datagram

// Latency.
extern std::atomic<int32_t> g_PrevLatence;  // ms, -1 when none is known
extern std::atomic<int32_t> g_ServerStatus[kHistogramBuckets];
extern std::atomic<int32_t> g_nPingCount;
extern std::atomic<int32_t> g_nPingSum;

// Server probing and port scan.
extern std::atomic<int32_t> g_nOpenPort;
extern std::atomic<int32_t> g_nHoldingMatch;
extern std::atomic<int32_t> g_PortScanFinished;
extern std::atomic<int32_t> bScanInProgress;

// Capture settings, fixed once start-up is done.
extern std::atomic<int32_t> g_nNetCardType;
extern std::atomic<int32_t> g_bScanServer;
// 1 while a capture file is analysed instead of a live adapter: nothing is probed or scanned, so no
// latency of a relay server will ever be measured.
extern std::atomic<int32_t> g_bReplay;
extern char g_LocalIP[kLocalIPMax][kLocalIPSize];
extern int32_t g_nLocalIPNum;

// Request time table: microseconds of the capture time of each local request, by its 24-bit index;
// 0 means no request recorded. Capture thread only, apart from the clear in MatchInit.
int32_t RequestTimeGet(uint32_t index);
void RequestTimeSet(uint32_t index, int32_t micros);
// Forgets every recorded request; hands back only the parts of the table written since the last clear.
void RequestTimeClearAll();

// Adds one latency sample of ms milliseconds to the histogram (bucket ms / 50).
void AddLatencyToHistogram(int ms);

// Resets the match session and sets the mode.
void MatchInit(int mode);

// 1 when address agrees with an entry of the local address list in all but the entry's last three
// characters, else 0.
int IsLocal(const char* address);

// True when an address text (as the capture writes it) is long enough for IsLocal's prefix rule.
bool LongEnoughForTheLocalTest(const char* address);

// Appends an address text to the local address list (start-up only); false (nothing added) when the list
// is full or the text is too short for the local test.
bool AddLocalAddress(const char* address);
void ClearLocalAddresses();

}  // namespace vantor
