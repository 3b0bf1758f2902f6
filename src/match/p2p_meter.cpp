// The peer-to-peer loss meter: counts the opponent's messages and reports the loss every four seconds.
#include "match/p2p_meter.h"

#include <cmath>
#include <cstdint>

#include "capture/capture.h"
#include "console/colors.h"
#include "console/console_helpers.h"
#include "console/console_out.h"
#include "match/announcement.h"
#include "match/match_session.h"
#include "platform/time_difference.h"

namespace vantor {
namespace {

// Peer-to-peer match message (only the part read here):
//
//   0        1        2        3
//  +--------+--------+--------+--------+----
//  |      sequence number (32-bit BE)  | ...
//  +--------+--------+--------+--------+----
//  (its upper half is the message type 0x0000, so it runs from 0 to 65535)
constexpr size_t kSequenceOffset = 0;

constexpr float kLineMove = 5.0f;        // points the rate must move by (strictly more) for a new line
constexpr float kHopelessLoss = 98.0f;   // a rate this high is never worth a line
constexpr int32_t kBellFrom = 600;       // the bell rings when the next window starts in this range
constexpr int32_t kBellTo = 699;
constexpr int32_t kLongEnough = 3000;    // next window's first number from which the match is logged

void StartMatch(char* src, unsigned short srcport, char* dst, unsigned short dstport, uint32_t sequence,
                const timeval& captured) {
  MatchInit(kModePeerToPeer);
  g_nServerPort = srcport;
  g_nLocalPort = dstport;
  checkandprintiparea(src, dst);
  g_nRoundStartID = static_cast<int32_t>(sequence);
  g_preTV.Set(captured);
  g_nMatchMode = kModePeerToPeer;
}

void Report(const char* src, uint32_t sequence, const timeval& captured) {
  g_preTV.Set(captured);
  char when[kTimeTextSize];
  TimeString(when, captured, kLocalClock);

  // 32-bit wrap-around arithmetic, as the sequence numbers are 32-bit words: a restarted numbering
  // makes the span huge and the loss 0.
  const uint32_t windowStart = static_cast<uint32_t>(g_nRoundStartID.load());
  const int32_t received = g_nRcvCount.load();
  int32_t lost = static_cast<int32_t>(sequence - windowStart - static_cast<uint32_t>(received) + 1u);
  if (lost < 0) lost = 0;
  const float expected = static_cast<float>(static_cast<double>(sequence - windowStart) + 1.0);
  const float rate = static_cast<float>(lost) / expected * 100.0f;

  // The window's span as the line shows it; unsigned so a duplicate-heavy window cannot overflow.
  const int32_t span = static_cast<int32_t>(static_cast<uint32_t>(received) + static_cast<uint32_t>(lost));
  const float previous = g_fPrevLossRate.load();
  const bool moved = std::fabs(rate - previous) > kLineMove || static_cast<int>(previous) == -1;
  if (moved && rate < kHopelessLoss) {
    console::Print("\n%s %s%s%s, %s%3d%sms, Lose:%s%.1f%%%s %d/%d,", when, console::kBold, src, console::kReset,
                   console::kBold, g_PrevLatence.load(), console::kReset, console::kBold, static_cast<double>(rate),
                   console::kReset, lost, span);
    g_fPrevLossRate = rate;
  } else {
    printcolordot(g_PrevLatence.load());
  }

  g_nRcvCount = 0;
  const int32_t nextStart = static_cast<int32_t>(sequence + 1u);
  g_nRoundStartID = nextStart;
  if (nextStart >= kBellFrom && nextStart <= kBellTo) console::Print("\a");
  if (nextStart >= kLongEnough) g_bLogged = 1;
}

}  // namespace

void match_handler(char* src, unsigned short srcport, char* dst, unsigned short dstport, const pcap_pkthdr* header,
                   const unsigned char* payload) {
  uint32_t sequence = 0;
  if (!CurrentPayload(payload).be32(kSequenceOffset, &sequence)) return;
  const timeval captured = header->ts;

  if (g_nRoundStartID == -1) StartMatch(src, srcport, dst, dstport, sequence, captured);
  // A sequence number of 0 means the opponent started counting again: so does the window's clock.
  if (sequence == 0) g_preTV.Set(captured);
  ++g_nRcvCount;
  g_curTV.Set(captured);

  const timeval windowStart = g_preTV.Get();
  const int32_t elapsedMs = timeval_subtract(&captured, &windowStart) / 1000;
  // Compared unsigned: a window start in the future (clock stepped back) counts as elapsed.
  if (static_cast<uint32_t>(elapsedMs) < kPeerReportWindowMs) return;
  Report(src, sequence, captured);
}

}  // namespace vantor
