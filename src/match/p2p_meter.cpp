// The peer-to-peer loss meter: counts the opponent's messages and reports the loss every four seconds.
#include "match/p2p_meter.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "match/announcement.h"
#include "match/loss_report.h"
#include "match/match_end.h"
#include "match/match_progress.h"
#include "records/match_records.h"
#include "records/record_sink.h"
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

// The opponent's first match message after its start response is the same match going on: its latency
// samples so far stay in its figures.
bool ContinuesAnnouncedMatch(const MatchState& s, const Datagram& datagram) {
  return MatchOpen(s) && s.mode == kModePeerToPeer && s.opponentPort == datagram.srcPort &&
         s.opponentAddress == datagram.src;
}

void StartMatch(MatchState& s, MatchContext& c, const Datagram& datagram, uint32_t sequence) {
  if (ContinuesAnnouncedMatch(s, datagram)) {
    const MatchTally sofar = s.tally;
    MarkEndReported(s);  // not a match of its own
    StartFreshMatch(s, c, kModePeerToPeer, datagram.captured);
    s.tally = sofar;
  } else {
    StartFreshMatch(s, c, kModePeerToPeer, datagram.captured);
    s.tally.Begin(datagram.captured);
  }
  s.opponentPort = datagram.srcPort;
  s.localPort = datagram.dstPort;
  AnnounceOpponent(s, c, datagram.src, datagram.dst);
  s.windowFirstSequence = static_cast<int32_t>(sequence);
  s.windowStartTime = datagram.captured;
  s.mode = kModePeerToPeer;
}

void Report(MatchState& s, MatchContext& c, const Datagram& datagram, uint32_t sequence) {
  s.windowStartTime = datagram.captured;

  // 32-bit wrap-around arithmetic, as the sequence numbers are 32-bit words: a restarted numbering
  // makes the span huge and the loss 0.
  const uint32_t windowStart = static_cast<uint32_t>(s.windowFirstSequence);
  const uint32_t received = s.messagesReceived;
  int32_t lost = static_cast<int32_t>(sequence - windowStart - received + 1u);
  if (lost < 0) lost = 0;
  const float expected = static_cast<float>(static_cast<double>(sequence - windowStart) + 1.0);
  const float rate = static_cast<float>(lost) / expected * 100.0f;

  // The window's span as the line shows it; unsigned so a duplicate-heavy window cannot overflow.
  const int32_t span = static_cast<int32_t>(received + static_cast<uint32_t>(lost));
  const float previous = s.lastLossLinePercent;
  const bool noLineYet = static_cast<int>(previous) == static_cast<int>(kNoLossLineYet);
  const bool moved = std::fabs(rate - previous) > kLineMove || noLineYet;
  const bool line = moved && rate < kHopelessLoss;
  PublishLossReport(s, c, {datagram.captured, kModePeerToPeer, datagram.src, rate, lost, span, line});
  if (line) s.lastLossLinePercent = rate;

  s.messagesReceived = 0;
  const int32_t nextStart = static_cast<int32_t>(sequence + 1u);
  s.windowFirstSequence = nextStart;
  if (nextStart >= kBellFrom && nextStart <= kBellTo)
    c.Publish(MatchBell{.when = datagram.captured, .pauseBeforeMs = 0, .match = s.announcement});
  if (nextStart >= kLongEnough) LongEnoughToLog(s);
}

}  // namespace

void CountPeerMessage(MatchState& s, MatchContext& c, const Datagram& datagram) {
  uint32_t sequence = 0;
  if (!datagram.Payload().be32(kSequenceOffset, &sequence)) return;
  const timeval captured = datagram.captured;

  if (s.windowFirstSequence == kNoWindowYet) StartMatch(s, c, datagram, sequence);
  // A sequence number of 0 means the opponent started counting again: so does the window's clock.
  if (sequence == 0) s.windowStartTime = captured;
  ++s.messagesReceived;
  s.lastMatchMessageTime = captured;

  const int32_t elapsedMs = MicrosBetween(&captured, &s.windowStartTime) / 1000;
  // Compared unsigned: a window start in the future (clock stepped back) counts as elapsed.
  if (static_cast<uint32_t>(elapsedMs) < kPeerReportWindowMs) return;
  Report(s, c, datagram, sequence);
}

}  // namespace vantor
