// The relayed-match loss meter: counts the server's messages per group and reports at group changes.
#include "match/relay_meter.h"

#include <cmath>
#include <cstdint>

#include "match/announcement.h"
#include "match/loss_report.h"
#include "match/match_end.h"
#include "match/match_progress.h"
#include "records/match_records.h"
#include "records/record_sink.h"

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
constexpr uint32_t kChangesToConfirm = 24;  // more group changes than this confirm the match

// A message that does not continue the match being counted: a new server port, or the first message
// after the session lost track of the groups.
void StartOrResume(MatchState& s, MatchContext& c, const Datagram& datagram, uint8_t group) {
  const bool sameServer = datagram.srcPort == s.opponentPort;
  if (sameServer) {
    c.Publish(RelayResumed{.when = datagram.captured});
    ResumeRelayedMatch(s);
  } else {
    StartFreshMatch(s, c, kModeRelayed, datagram.captured);
    s.tally.Begin(datagram.captured);
    MessagesArrive(s);
  }
  s.opponentPort = datagram.srcPort;
  s.localPort = datagram.dstPort;
  s.currentGroup = group;
  s.opponentAddress = datagram.src;
  // Before the announcement: it may put in the open port of a server scanned lately.
  s.probePort = s.opponentPort;
  if (!sameServer) AnnounceOpponent(s, c, datagram.src, datagram.dst);
}

void Report(MatchState& s, MatchContext& c, const Datagram& datagram, uint8_t group) {
  const int32_t received = static_cast<int32_t>(s.messagesReceived);
  int32_t lost = kRelayGroupSize - received;
  if (lost < 0) lost = 0;
  const float rate = static_cast<float>(lost / 256.0 * 100.0);

  const float previous = s.lastLossLinePercent;
  const bool noLineYet = static_cast<int>(previous) == static_cast<int>(kNoLossLineYet);
  const bool moved = std::fabs(rate - previous) >= kLineMove || noLineYet || s.latencyMoved;
  const bool line = moved && rate < kHopelessLoss;
  PublishLossReport(s, c, {s.lastMatchMessageTime, kModeRelayed, datagram.src, rate, lost, received + lost, line});
  if (line) {
    s.lastLossLinePercent = rate;
    s.latencyMoved = false;
  }

  s.messagesReceived = 0;
  s.currentGroup = group;
  if (s.groupChanges > kChangesToConfirm && !QualifiesForLog(s)) ConfirmRelayedMatch(s);
}

}  // namespace

void CountRelayMessage(MatchState& s, MatchContext& c, const Datagram& datagram) {
  uint8_t group = 0;
  if (!datagram.Payload().u8(kRelayGroupOffset, &group)) return;
  ++s.messagesReceived;
  s.lastMatchMessageTime = datagram.captured;

  const bool sameMatch = (s.currentGroup != 0 || MessagesFlowing(s)) && datagram.srcPort == s.opponentPort;
  if (!sameMatch) {
    StartOrResume(s, c, datagram, group);
    return;
  }

  if (s.currentGroup == 0) s.currentGroup = group;
  if (group == s.currentGroup) return;
  ++s.groupChanges;
  // Until a latency is known, or before the second change, the group is left open: each further
  // message of the new group counts as another change. A recording has no probe to wait for.
  if (s.currentLatencyMs <= 0 && !c.Settings().replaying) return;
  if (s.groupChanges <= 1) return;
  Report(s, c, datagram, group);
}

}  // namespace vantor
