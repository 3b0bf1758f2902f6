// The game message classifier: request times, peer-to-peer start and latency, relayed pairing, meters.
#include "match/classifier.h"

#include <cstdint>
#include <cstring>

#include "capture/capture.h"
#include "console/colors.h"
#include "console/console_helpers.h"
#include "console/console_out.h"
#include "match/announcement.h"
#include "match/match_session.h"
#include "match/p2p_meter.h"
#include "match/peer_latency.h"
#include "match/relay_meter.h"
#include "platform/clock.h"

namespace vantor {
namespace {

// Every game message starts with its type; requests and responses also carry a request index:
//
//   0      1      2 ... 16    17     18     19
//  +------+------+--------+------+------+------+----
//  |  type (BE)  |  ...   | request index (BE) | ...
//  +------+------+--------+------+------+------+----
//  A response carries the index of the request it answers.
constexpr size_t kTypeOffset = 0;
constexpr size_t kRequestIndexOffset = 17;

// Only IPv6 texts are this long: pairing and relayed messages from such senders are left alone.
constexpr size_t kLongestSenderText = 20;

// Waits around the start of a peer-to-peer match, so the player hears two beeps and then the bell.
constexpr int kBetweenBeepsMs = 300;
constexpr int kBeforeBellMs = 500;

// The console's beep: on a terminal, the bell character.
void MessageBeep() { console::Print("\a"); }

int32_t CapturedMicros(const pcap_pkthdr* header) { return static_cast<int32_t>(header->ts.tv_usec); }

void RecordRequest(uint32_t index, const pcap_pkthdr* header, bool keepFirst) {
  if (keepFirst && RequestTimeGet(index) != 0) return;
  RequestTimeSet(index, CapturedMicros(header));
}

void StartPeerMatch(char* src, unsigned short srcport, char* dst, unsigned short dstport, const pcap_pkthdr* header,
                    uint32_t index) {
  MessageBeep();
  platform::SleepMs(kBetweenBeepsMs);
  MessageBeep();
  const int latency = RequestLatencyMs(RequestTimeGet(index), CapturedMicros(header));
  MatchInit(kModePeerToPeer);
  platform::SleepMs(kBeforeBellMs);
  console::Print("\a");
  g_PrevLatence = latency;
  g_nServerPort = srcport;
  g_nLocalPort = dstport;
  checkandprintiparea(src, dst);
  g_OppSignal = PeerAntennaEstimate(latency);
  console::Print("\tLatency %s%dms%s, Antenna estimated: %d bar", console::kYellowOnBlack, latency, console::kReset,
                 g_OppSignal.load());
  g_bMatchStart = 1;
  g_OppIP.Set(src);
}

void TakeLatencySample(char* src, const pcap_pkthdr* header, uint32_t index) {
  g_curTV.Set(header->ts);
  const int latency = RequestLatencyMs(RequestTimeGet(index), CapturedMicros(header));
  RequestTimeSet(index, 0);
  if (g_PrevLatence == -1) g_PrevLatence = latency;
  if (g_bMatchStart == 0) {
    // A match whose start response was missed is picked up here, quietly.
    g_OppIP.Set(src);
    g_bMatchStart = 1;
    g_PrevLatence = latency;
  } else {
    const float prevLossRate = g_fPrevLossRate.load();
    if (IsLatencyFluctuation(latency, g_PrevLatence.load(), prevLossRate)) {
      char when[kTimeTextSize];
      TimeString(when, header->ts, kLocalClock);
      console::Print("\n%s %s, %3dms, %4.1f%% network fluctuation", when, src, latency,
                     static_cast<double>(prevLossRate));
    }
  }
  g_PrevLatence = latency;
  AddLatencyToHistogram(latency);
}

void StartRelayedMatch(char* src, unsigned short srcport, char* dst, unsigned short dstport) {
  console::Print("\a");
  MatchInit(kModeRelayed);
  g_nServerPort = dstport;
  g_nLocalPort = srcport;
  g_OppIP.Set(dst);
  g_bPairStart = 1;
  g_bMatchStart = 0;
  checkandprintiparea(dst, src);
}

void PassRelayedMessage(char* src, unsigned short srcport, char* dst, unsigned short dstport,
                        const pcap_pkthdr* header, const unsigned char* payload) {
  if (g_bPairStart == 1) {
    if (g_bMatchStart == 0)
      console::Print("\a%s*****Confirming*****%s", console::kYellowOnBlack, console::kReset);
    g_bMatchStart = 1;
  }
  vantor_match_handler(src, srcport, dst, dstport, header, payload);
}

}  // namespace

void stun_handler(char* src, unsigned short srcport, char* dst, unsigned short dstport, const pcap_pkthdr* header,
                  const unsigned char* payload) {
  const ByteReader bytes = CurrentPayload(payload);
  uint16_t type = 0;
  if (!bytes.be16(kTypeOffset, &type)) return;
  uint32_t index = 0;
  const bool hasIndex = bytes.be24(kRequestIndexOffset, &index);
  // Worked out only for the game's own messages: most datagrams on a PC are other programs' traffic.
  const auto local = [src] { return IsLocal(src) == 1; };
  const auto longSender = [src] { return strnlen(src, kLongestSenderText + 1) > kLongestSenderText; };
  const auto relayedConfirmed = [] { return g_bDefinatilyInPSPGame == 1; };

  switch (type) {
    case kMsgPeerMatch:
      if (!local() && g_bMatchStart == 1 && !relayedConfirmed())
        match_handler(src, srcport, dst, dstport, header, payload);
      break;
    case kMsgRequestReplace:
      if (local() && hasIndex) RecordRequest(index, header, false);
      break;
    case kMsgRequestKeep:
      if (local() && hasIndex) RecordRequest(index, header, true);
      break;
    case kMsgPeerStart:
      if (!local() && hasIndex && !relayedConfirmed() && g_bPairStart == 0)
        StartPeerMatch(src, srcport, dst, dstport, header, index);
      break;
    case kMsgLatencyResponse:
      if (!local() && hasIndex && !relayedConfirmed() && RequestTimeGet(index) != 0)
        TakeLatencySample(src, header, index);
      break;
    case kMsgPairing:
      if (local() && !longSender() && g_bPairStart == 0 && dstport != g_nServerPort)
        StartRelayedMatch(src, srcport, dst, dstport);
      break;
    case kMsgRelayed:
      if (!local() && !longSender() && bytes.Has(kRelayGroupOffset, 1))
        PassRelayedMessage(src, srcport, dst, dstport, header, payload);
      break;
    default:
      break;
  }
}

}  // namespace vantor
