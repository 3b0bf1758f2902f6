// Cost of one datagram from the captured frame to the end of its handler, for each kind of datagram the
// monitor meets, in the state in which it meets it most: the match running, the speed test under way.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "speedtest/speed_servers.h"
#include "capture/capture.h"
#include "match/classifier.h"
#include "match/match_tracker.h"
#include "match/relay_meter.h"
#include "speedtest/builtin_speed_servers.h"
#include "traffic/game_traffic.h"
#include "support/session_state.h"

namespace vantor::bench {
namespace {

using traffic::FrameSpec;

constexpr uint16_t kLocalPort = 40000;
constexpr uint16_t kRemotePort = 30001;
constexpr int kLatencyUs = 40'000;
// Request indices stay in a range a game session plausibly uses, so the table's touched pages stay few.
constexpr uint32_t kRequestIndexMask = 0xffff;

FrameSpec Spec(bool fromLocal, std::vector<uint8_t> payload, uint16_t remotePort = kRemotePort) {
  FrameSpec spec;
  spec.src = fromLocal ? kLocalAddress : kRemoteAddress;
  spec.srcPort = fromLocal ? kLocalPort : remotePort;
  spec.dst = fromLocal ? kRemoteAddress : kLocalAddress;
  spec.dstPort = fromLocal ? remotePort : kLocalPort;
  spec.payload = std::move(payload);
  return spec;
}

// A peer-to-peer match in progress with a known latency, its report window just opened.
void EnterPeerMatch() {
  SetState(&MatchState::mode, kModePeerToPeer);
  SetState(&MatchState::phase, MatchPhase::kUnderWay);
  SetState(&MatchState::currentLatencyMs, kLatencyUs / 1000);
  SetState(&MatchState::opponentPort, kRemotePort);
  SetState(&MatchState::localPort, kLocalPort);
  SetState(&MatchState::windowFirstSequence, 0);
  SetState(&MatchState::windowStartTime, timeval{kCaptureStartSeconds, 0});
  SetState(&MatchState::opponentAddress, kRemoteAddress);
}

// A relayed match, paired and confirmed, with a known latency.
void EnterRelayedMatch() {
  SetState(&MatchState::mode, kModeRelayed);
  { MatchState& s = KeysMatch(); BeginPairing(s); }
  SetState(&MatchState::phase, MatchPhase::kUnderWay);
  SetState(&MatchState::currentLatencyMs, kLatencyUs / 1000);
  SetState(&MatchState::opponentPort, kRemotePort);
  SetState(&MatchState::localPort, kLocalPort);
  SetState(&MatchState::opponentAddress, kRemoteAddress);
}

// 0x0000: the opponent's match message, ~30 a second; a report line or dot every four seconds.
void BM_PeerMatchMessage(benchmark::State& state) {
  BenchSession session;
  EnterPeerMatch();
  CraftedFrame frame(Spec(false, traffic::PeerMatchMessage(0)));
  uint32_t sequence = 0;
  int64_t at = 0;
  for (auto _ : state) {
    PutBe32(frame.Payload(), ++sequence & 0xffff);
    frame.SetTime(at += 33'333);
    frame.Deliver();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PeerMatchMessage);

// 0xF188: the relay server's match message; a report line or mark at every group of 256.
void BM_RelayedMatchMessage(benchmark::State& state) {
  BenchSession session;
  EnterRelayedMatch();
  CraftedFrame frame(Spec(false, traffic::RelayedMatchMessage(1)));
  uint32_t message = 0;
  int64_t at = 0;
  for (auto _ : state) {
    const uint32_t group = (message++ / traffic::kMessagesPerGroup) % 255 + 1;  // 0 means "no group"
    frame.Payload()[kRelayGroupOffset] = static_cast<uint8_t>(group);
    frame.SetTime(at += 1'000);
    frame.Deliver();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RelayedMatchMessage);

// 0x080B and 0x080C: the local game's requests, each recorded by its index.
void BM_LocalRequest(benchmark::State& state) {
  BenchSession session;
  EnterPeerMatch();
  const auto type = static_cast<uint16_t>(state.range(0));
  CraftedFrame frame(Spec(true, traffic::RequestMessage(type, 0)));
  uint32_t index = 0;
  int64_t at = 0;
  for (auto _ : state) {
    PutBe24(frame.Payload() + 17, ++index & kRequestIndexMask);
    frame.SetTime(at += 1'000);
    frame.Deliver();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LocalRequest)->Arg(kMsgRequestReplace)->Arg(kMsgRequestKeep);

// 0x090C: a latency sample in a peer-to-peer match, measured as the request and its response (two datagrams).
void BM_LatencySample(benchmark::State& state) {
  BenchSession session;
  EnterPeerMatch();
  CraftedFrame request(Spec(true, traffic::RequestMessage(kMsgRequestKeep, 0)));
  CraftedFrame response(Spec(false, traffic::RequestMessage(kMsgLatencyResponse, 0)));
  uint32_t index = 0;
  int64_t at = 0;
  for (auto _ : state) {
    const uint32_t current = ++index & kRequestIndexMask;
    PutBe24(request.Payload() + 17, current);
    PutBe24(response.Payload() + 17, current);
    request.SetTime(at += 1'000'000);
    response.SetTime(at + kLatencyUs);
    request.Deliver();
    response.Deliver();
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LatencySample);

// 0x090B and 0xE660 while a relayed match runs: read, tested and left alone.
void BM_IgnoredDuringRelayedMatch(benchmark::State& state) {
  BenchSession session;
  EnterRelayedMatch();
  const auto type = static_cast<uint16_t>(state.range(0));
  const bool fromLocal = type == kMsgPairing;
  CraftedFrame frame(Spec(fromLocal, type == kMsgPairing ? traffic::PairingMessage()
                                                         : traffic::RequestMessage(type, 1),
                          kRemotePort + 1));
  int64_t at = 0;
  for (auto _ : state) {
    frame.SetTime(at += 1'000);
    frame.Deliver();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IgnoredDuringRelayedMatch)->Arg(kMsgPeerStart)->Arg(kMsgPairing);

// Port 5521: one speed-test request and its response (two datagrams), to the first built-in server or to
// one the monitor learned (found after every built-in row).
void BM_SpeedTestRound(benchmark::State& state) {
  BenchSession session;
  const bool learned = state.range(0) != 0;
  FrameSpec spec = Spec(true, traffic::SpeedTestMessage(0), kSpeedTestPort);
  if (!learned) spec.dst = kBuiltinSpeedServerRows[0].ip;
  FrameSpec answer = spec;
  std::swap(answer.src, answer.dst);
  std::swap(answer.srcPort, answer.dstPort);
  CraftedFrame request(spec);
  CraftedFrame response(answer);
  uint16_t sequence = 0;
  int64_t at = 0;
  for (auto _ : state) {
    ++sequence;
    PutLe16(request.Payload(), sequence);
    PutLe16(response.Payload(), sequence);
    request.SetTime(at += 10'000);
    response.SetTime(at + 30'000);
    request.Deliver();
    response.Deliver();
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SpeedTestRound)->ArgName("learned")->Arg(0)->Arg(1);

// Any other UDP datagram (another program's traffic), over IPv4 and IPv6.
void BM_OtherDatagram(benchmark::State& state) {
  BenchSession session;
  FrameSpec spec = Spec(false, std::vector<uint8_t>(64, 0x42), 443);
  if (state.range(0) == 6) {
    spec.src = "2001:db8:5::1234";
    spec.dst = "fe80::1";
  }
  CraftedFrame frame(spec);
  int64_t at = 0;
  for (auto _ : state) {
    frame.SetTime(at += 1'000);
    frame.Deliver();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OtherDatagram)->ArgName("ipv")->Arg(4)->Arg(6);

}  // namespace
}  // namespace vantor::bench
