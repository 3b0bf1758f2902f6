// The game message classifier: request times, peer-to-peer start and latency, relayed pairing, meters.
#include "match/classifier.h"

#include <cstdint>
#include <cstring>

#include "match/announcement.h"
#include "match/match_progress.h"
#include "match/match_tracker.h"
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
constexpr size_t kTypeOffset = 0;
constexpr size_t kRequestIndexOffset = 17;

// Waits around the start of a peer-to-peer match, so the player hears two beeps and then the bell.
constexpr int kBetweenBeepsMs = 300;
constexpr int kBeforeBellMs = 500;

int32_t CapturedMicros(const Datagram& datagram) { return static_cast<int32_t>(datagram.captured.tv_usec); }

void RecordRequest(RequestTimes& requests, uint32_t index, const Datagram& datagram, bool keepFirst) {
  if (keepFirst && requests.Get(index) != 0) return;
  requests.Set(index, CapturedMicros(datagram));
}

// The beeps and the bell are paced where they are presented (the console's lane, live); the capture goes
// on at once.
void StartPeerMatch(MatchTracker& tracker, const Datagram& datagram, uint32_t index) {
  // The bells ring for the announcement this start is about to make.
  const uint32_t announcing = tracker.State().announcement + 1;
  tracker.Publish(MatchBell{datagram.captured, 0, announcing});
  tracker.Publish(MatchBell{datagram.captured, kBetweenBeepsMs, announcing});
  const int latency = RequestLatencyMs(tracker.Requests().Get(index), CapturedMicros(datagram));
  tracker.StartNewMatch(kModePeerToPeer, datagram.captured);
  tracker.Publish(MatchBell{datagram.captured, kBeforeBellMs, announcing});
  MatchState& s = tracker.State();
  s.tally.Begin(datagram.captured);
  s.currentLatencyMs = latency;
  s.opponentPort = datagram.srcPort;
  s.localPort = datagram.dstPort;
  AnnounceOpponent(tracker, datagram.src, datagram.dst);
  s.antennaBars = PeerAntennaEstimate(latency);
  s.tally.AddLatency(latency);
  tracker.Publish(PeerLatency{datagram.captured, latency, s.antennaBars});
  MessagesArrive(s);
  s.opponentAddress = datagram.src;
}

void TakeLatencySample(MatchTracker& tracker, const Datagram& datagram, uint32_t index) {
  MatchState& s = tracker.State();
  s.lastMatchMessageTime = datagram.captured;
  const int latency = RequestLatencyMs(tracker.Requests().Get(index), CapturedMicros(datagram));
  tracker.Requests().Set(index, 0);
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
    tracker.Publish(fluctuation);
  }
  s.currentLatencyMs = latency;
  AddLatencyToHistogram(s, latency);
  s.tally.AddLatency(latency);
  tracker.Publish(PeerLatencySample{datagram.captured, latency});
}

void StartRelayedMatch(MatchTracker& tracker, const Datagram& datagram) {
  tracker.Publish(MatchBell{datagram.captured, 0, tracker.State().announcement + 1});
  tracker.StartNewMatch(kModeRelayed, datagram.captured);
  MatchState& s = tracker.State();
  s.tally.Begin(datagram.captured);
  s.opponentPort = datagram.dstPort;
  s.localPort = datagram.srcPort;
  s.opponentAddress = datagram.dst;
  // The pairing is this machine's own datagram to the server.
  s.sentToServer = true;
  BeginPairing(s);
  AnnounceOpponent(tracker, datagram.dst, datagram.src);
}

void PassRelayedMessage(MatchTracker& tracker, const Datagram& datagram) {
  MatchState& s = tracker.State();
  if (s.startedWithPairing) {
    // The server's first message answers the pairing.
    if (s.phase == MatchPhase::kPairing) tracker.Publish(RelayConfirming{datagram.captured});
    MessagesArrive(s);
  }
  CountRelayMessage(tracker, datagram);
}

bool IsGameMessageType(uint16_t type) {
  switch (type) {
    case kMsgPeerMatch:
    case kMsgRequestReplace:
    case kMsgRequestKeep:
    case kMsgPeerStart:
    case kMsgLatencyResponse:
    case kMsgPairing:
    case kMsgRelayed:
      return true;
    default:
      return false;
  }
}

// Whether a match message goes between the two ports of the peer-to-peer match on, either way. The
// opponent's address is not known from its first match message to the next latency sample; its port is.
bool BetweenTheMatchPorts(const MatchState& s, const Datagram& datagram) {
  if (s.mode != kModePeerToPeer) return false;
  return (datagram.srcPort == s.opponentPort && datagram.dstPort == s.localPort) ||
         (datagram.srcPort == s.localPort && datagram.dstPort == s.opponentPort);
}

}  // namespace

bool ClassifyDatagram(MatchTracker& tracker, const Datagram& datagram) {
  const ByteReader bytes = datagram.Payload();
  uint16_t type = 0;
  if (!bytes.be16(kTypeOffset, &type)) return false;
  uint32_t index = 0;
  const bool hasIndex = bytes.be24(kRequestIndexOffset, &index);
  // Worked out only for the game's own messages: most datagrams on a PC are other programs' traffic.
  const auto local = [&tracker, &datagram] { return tracker.SentFromHere(datagram); };
  const auto longSender = [&datagram] { return HasLongMatchSenderText(datagram.src); };
  MatchState& s = tracker.State();
  // The first game datagram of this machine to the match's server makes the server the player's own.
  if (!s.sentToServer && datagram.dst == s.opponentAddress && IsGameMessageType(type) && local())
    PlayerSentToServer(tracker);

  switch (type) {
    case kMsgRequestReplace:
      if (local() && hasIndex) RecordRequest(tracker.Requests(), index, datagram, false);
      return true;
    case kMsgRequestKeep:
      if (local() && hasIndex) RecordRequest(tracker.Requests(), index, datagram, true);
      return true;
    case kMsgPeerStart:
      if (local() || !hasIndex) return true;
      if (!RelayedMatchConfirmed(s) && !s.startedWithPairing) StartPeerMatch(tracker, datagram, index);
      return true;
    case kMsgPeerMatch:
      // The player's own match messages count for nothing but the recording.
      if (local() || !MessagesFlowing(s) || RelayedMatchConfirmed(s)) return BetweenTheMatchPorts(s, datagram);
      CountPeerMessage(tracker, datagram);
      return true;
    case kMsgLatencyResponse:
      if (local() || !hasIndex || tracker.Requests().Get(index) == 0) return true;
      if (!RelayedMatchConfirmed(s)) TakeLatencySample(tracker, datagram, index);
      return true;
    case kMsgPairing:
      if (!local() || longSender()) return true;
      if (!s.startedWithPairing && datagram.dstPort != s.opponentPort) StartRelayedMatch(tracker, datagram);
      return true;
    case kMsgRelayed:
      if (local() || longSender() || !bytes.Has(kRelayGroupOffset, 1)) return true;
      PassRelayedMessage(tracker, datagram);
      return true;
    default:
      return false;
  }
}

}  // namespace vantor
