// The game message classifier: request times, peer-to-peer start and latency, relayed pairing, meters.
#include "match/classifier.h"

#include <cstdint>
#include <cstring>

#include "match/announcement.h"
#include "match/match_progress.h"
#include "match/match_end.h"
#include "match/p2p_meter.h"
#include "match/peer_latency.h"
#include "records/match_records.h"
#include "records/record_sink.h"
#include "match/relay_meter.h"
#include "net/local_addresses.h"

namespace vantor {
namespace {

// Every game message starts with its type; requests and responses also carry a request index:
//
//   0      1      2 ... 16    17     18     19
//  +------+------+--------+------+------+------+----
//  |  type (BE)  |  ...   | request index (BE) | ...
//  +------+------+--------+------+------+------+----
//  A response carries the index of the request it answers.
constexpr size_t kRequestIndexOffset = 17;

// Waits around the start of a peer-to-peer match, so the player hears two beeps and then the bell.
constexpr int kBetweenBeepsMs = 300;
constexpr int kBeforeBellMs = 500;

int32_t CapturedMicros(const Datagram& datagram) { return static_cast<int32_t>(datagram.captured.tv_usec); }

void RecordRequest(MatchContext& c, uint32_t index, const Datagram& datagram, bool keepFirst) {
  if (keepFirst && c.RequestTime(index) != 0) return;
  c.SetRequestTime(index, CapturedMicros(datagram));
}

// The beeps and the bell are paced where they are presented (the console's lane, live); the capture goes
// on at once.
void StartPeerMatch(MatchState& s, MatchContext& c, const Datagram& datagram, uint32_t index) {
  // The bells ring for the announcement this start is about to make.
  const uint32_t announcing = c.Announcements() + 1;
  c.Publish(MatchBell{.when = datagram.captured, .pauseBeforeMs = 0, .match = announcing});
  c.Publish(MatchBell{.when = datagram.captured, .pauseBeforeMs = kBetweenBeepsMs, .match = announcing});
  const int latency = RequestLatencyMs(c.RequestTime(index), CapturedMicros(datagram));
  StartFreshMatch(s, c, kModePeerToPeer, datagram.captured);
  c.Publish(MatchBell{.when = datagram.captured, .pauseBeforeMs = kBeforeBellMs, .match = announcing});
  s.tally.Begin(datagram.captured);
  s.currentLatencyMs = latency;
  s.opponentPort = datagram.srcPort;
  s.localPort = datagram.dstPort;
  AnnounceOpponent(s, c, datagram.src, datagram.dst);
  s.antennaBars = PeerAntennaEstimate(latency);
  s.tally.AddLatency(latency);
  c.Publish(PeerLatency{.when = datagram.captured, .latencyMs = latency, .bars = s.antennaBars});
  MessagesArrive(s);
  s.opponentAddress = datagram.src;
}

void TakeLatencySample(MatchState& s, MatchContext& c, const Datagram& datagram, uint32_t index) {
  s.lastMatchMessageTime = datagram.captured;
  const int latency = RequestLatencyMs(c.RequestTime(index), CapturedMicros(datagram));
  c.SetRequestTime(index, 0);
  if (s.currentLatencyMs == kLatencyUnknown) s.currentLatencyMs = latency;
  if (!MessagesFlowing(s)) {
    // A match whose start response was missed is picked up here, quietly.
    s.opponentAddress = datagram.src;
    MessagesArrive(s);
    s.currentLatencyMs = latency;
  } else if (IsLatencyFluctuation(latency, s.currentLatencyMs, s.lastLossLinePercent)) {
    LatencyFluctuation fluctuation;
    fluctuation.when = datagram.captured;
    SetText(fluctuation.opponent, datagram.src.Text().c_str());
    fluctuation.latencyMs = latency;
    fluctuation.lossPercent = s.lastLossLinePercent;
    c.Publish(fluctuation);
  }
  s.currentLatencyMs = latency;
  AddLatencyToHistogram(s, latency);
  s.tally.AddLatency(latency);
  c.Publish(PeerLatencySample{.when = datagram.captured, .latencyMs = latency});
}

void StartRelayedMatch(MatchState& s, MatchContext& c, const Datagram& datagram) {
  c.Publish(MatchBell{.when = datagram.captured, .pauseBeforeMs = 0, .match = c.Announcements() + 1});
  StartFreshMatch(s, c, kModeRelayed, datagram.captured);
  s.tally.Begin(datagram.captured);
  s.opponentPort = datagram.dstPort;
  s.localPort = datagram.srcPort;
  s.opponentAddress = datagram.dst;
  // The pairing is this machine's own datagram to the server.
  s.sentToServer = true;
  BeginPairing(s);
  AnnounceOpponent(s, c, datagram.dst, datagram.src);
}

void PassRelayedMessage(MatchState& s, MatchContext& c, const Datagram& datagram) {
  if (s.startedWithPairing) {
    // The server's first message answers the pairing.
    if (s.phase == MatchPhase::kPairing) c.Publish(RelayConfirming{.when = datagram.captured});
    MessagesArrive(s);
  }
  CountRelayMessage(s, c, datagram);
}

// Whether a match message goes between the two ports of the peer-to-peer match on, either way. The
// opponent's address is not known from its first match message to the next latency sample; its port is.
bool BetweenTheMatchPorts(const MatchState& s, const Datagram& datagram) {
  if (s.mode != kModePeerToPeer) return false;
  return (datagram.srcPort == s.opponentPort && datagram.dstPort == s.localPort) ||
         (datagram.srcPort == s.localPort && datagram.dstPort == s.opponentPort);
}

}  // namespace

bool ClassifyDatagram(MatchState& s, MatchContext& c, const Datagram& datagram, uint16_t type, bool fromHere) {
  const ByteReader bytes = datagram.Payload();
  uint32_t index = 0;
  const bool hasIndex = bytes.be24(kRequestIndexOffset, &index);
  const bool local = fromHere;
  const auto longSender = [&datagram] { return HasLongMatchSenderText(datagram.src); };
  // The first game datagram of this machine to the match's server makes the server the player's own.
  if (!s.sentToServer && local && datagram.dst == s.opponentAddress) PlayerSentToServer(s, c);

  switch (type) {
    case kMsgRequestReplace:
      if (local && hasIndex) RecordRequest(c, index, datagram, false);
      return true;
    case kMsgRequestKeep:
      if (local && hasIndex) RecordRequest(c, index, datagram, true);
      return true;
    case kMsgPeerStart:
      if (local || !hasIndex) return true;
      if (!RelayedMatchConfirmed(s) && !s.startedWithPairing) StartPeerMatch(s, c, datagram, index);
      return true;
    case kMsgPeerMatch:
      // The player's own match messages count for nothing but the recording.
      if (local || !MessagesFlowing(s) || RelayedMatchConfirmed(s)) return BetweenTheMatchPorts(s, datagram);
      CountPeerMessage(s, c, datagram);
      return true;
    case kMsgLatencyResponse:
      if (local || !hasIndex || c.RequestTime(index) == 0) return true;
      if (!RelayedMatchConfirmed(s)) TakeLatencySample(s, c, datagram, index);
      return true;
    case kMsgPairing:
      if (!local || longSender()) return true;
      if (!s.startedWithPairing && datagram.dstPort != s.opponentPort) StartRelayedMatch(s, c, datagram);
      return true;
    case kMsgRelayed:
      if (local || longSender() || !bytes.Has(kRelayGroupOffset, 1)) return true;
      PassRelayedMessage(s, c, datagram);
      return true;
    default:
      return false;
  }
}

}  // namespace vantor
