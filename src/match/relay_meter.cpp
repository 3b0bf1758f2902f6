// The relayed-match loss meter: counts the server's messages per group and reports at group changes.
#include "match/relay_meter.h"

#include <cmath>
#include <cstdint>

#include "capture/capture.h"
#include "console/colors.h"
#include "console/console_helpers.h"
#include "console/console_out.h"
#include "match/announcement.h"
#include "match/match_session.h"

namespace vantor {
namespace {

// Relayed match message (only the parts read here):
//
//   0      1      2 ... 8    9
//  +------+------+--------+-------+----
//  | type 0xF188 |  ...   | group | ...
//  +------+------+--------+-------+----
//  group: 8-bit number of the group of 256 messages this one belongs to

constexpr float kLineMove = 3.0f;        // points the rate must move by (or more) for a new line
constexpr float kHopelessLoss = 95.0f;   // a rate this high is never worth a line
constexpr int32_t kChangesToConfirm = 24;  // more group changes than this confirm the match

// A message that does not continue the match being counted: a new server port, or the first message
// after the session lost track of the groups.
void StartOrResume(char* src, unsigned short srcport, char* dst, unsigned short dstport, uint8_t group) {
  const bool sameServer = srcport == g_nServerPort;
  if (sameServer) {
    console::Print("debug0625");
  } else {
    MatchInit(kModeRelayed);
  }
  g_nServerPort = srcport;
  g_nLocalPort = dstport;
  g_bMatchStart = 1;
  g_prevIDgroup = group;
  g_OppIP.Set(src);
  // Before the announcement: it may put in the open port of a server scanned lately.
  g_nOpenPort = g_nServerPort.load();
  if (!sameServer) checkandprintiparea(src, dst);
}

void Report(const char* src, uint8_t group) {
  char when[kTimeTextSize];
  TimeString(when, g_curTV.Get(), kLocalClock);

  const int32_t received = g_nRcvCount.load();
  int32_t lost = kRelayGroupSize - received;
  if (lost < 0) lost = 0;
  const float rate = static_cast<float>(lost / 256.0 * 100.0);

  const float previous = g_fPrevLossRate.load();
  const bool moved =
      std::fabs(rate - previous) >= kLineMove || static_cast<int>(previous) == -1 || g_bNetworkFluctuation == 1;
  if (moved && rate < kHopelessLoss) {
    console::Print("\n%s %s%s%s, %s%3d%sms, Lose:%s%.1f%%%s %d/%d ", when, console::kBold, src, console::kReset,
                   console::kBold, g_PrevLatence.load(), console::kReset, console::kBold, static_cast<double>(rate),
                   console::kReset, lost, received + lost);
    g_fPrevLossRate = rate;
    g_bNetworkFluctuation = 0;
  } else if (g_bInputMode != 1) {
    // The player is typing at a prompt: a mark now would land in the middle of the answer.
    console::Print("_");
  }

  g_nRcvCount = 0;
  g_prevIDgroup = group;
  if (g_nGIDChangedtimes > kChangesToConfirm && g_bLogged == 0) {
    g_bDefinatilyInPSPGame = 1;
    g_bLogged = 1;
  }
}

}  // namespace

void vantor_match_handler(char* src, unsigned short srcport, char* dst, unsigned short dstport,
                          const pcap_pkthdr* header, const unsigned char* payload) {
  uint8_t group = 0;
  if (!CurrentPayload(payload).u8(kRelayGroupOffset, &group)) return;
  ++g_nRcvCount;
  g_curTV.Set(header->ts);

  const bool sameMatch = (g_prevIDgroup != 0 || g_bMatchStart == 1) && srcport == g_nServerPort;
  if (!sameMatch) {
    StartOrResume(src, srcport, dst, dstport, group);
    return;
  }

  if (g_prevIDgroup == 0) g_prevIDgroup = group;
  if (group == g_prevIDgroup) return;
  ++g_nGIDChangedtimes;
  // Until a latency is known, or before the second change, the group is left open: each further
  // message of the new group counts as another change. A recording has no probe to wait for.
  if (g_PrevLatence <= 0 && g_bReplay == 0) return;
  if (g_nGIDChangedtimes <= 1) return;
  Report(src, group);
}

}  // namespace vantor
