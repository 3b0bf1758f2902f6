// Message builders and the timed roads of relayed and peer-to-peer matches and of the speed test.
#include "traffic/game_traffic.h"

#include <cstdio>
#include <algorithm>

#include "capture/capture.h"
#include "match/classifier.h"
#include "speedtest/speed_servers.h"

namespace vantor::traffic {
namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value >> 8);
  out[at + 1] = static_cast<uint8_t>(value & 0xff);
}

std::vector<uint8_t> Typed(uint16_t type, size_t size) {
  std::vector<uint8_t> message(size, 0);
  Put16(message, 0, type);
  return message;
}

void Add(Road& road, int64_t atUs, const Endpoint& from, const Endpoint& to, std::vector<uint8_t> payload) {
  road.push_back(TimedDatagram{atUs, from, to, std::move(payload)});
}

constexpr int64_t kUsPerMs = 1000;

}  // namespace

// Request or response, kRequestSize bytes:
//   0      1      2   . . .   16     17     18     19
//  +------+------+-----------------+------+------+------+
//  | type (BE)   |   zero filler   | request index (BE) |
//  +------+------+-----------------+------+------+------+
std::vector<uint8_t> RequestMessage(uint16_t type, uint32_t requestIndex) {
  std::vector<uint8_t> message = Typed(type, kRequestSize);
  message[17] = static_cast<uint8_t>(requestIndex >> 16);
  message[18] = static_cast<uint8_t>(requestIndex >> 8);
  message[19] = static_cast<uint8_t>(requestIndex);
  return message;
}

// Peer-to-peer match message, kPeerMatchSize bytes; bytes 0..3 read as one 32-bit sequence number
// whose upper half is the type 0x0000:
//   0      1      2      3      4   . . .   31
//  +------+------+------+------+--------------+
//  | 0x0000 type | sequence BE |  zero filler |
//  +------+------+------+------+--------------+
std::vector<uint8_t> PeerMatchMessage(uint16_t sequence) {
  std::vector<uint8_t> message = Typed(kMsgPeerMatch, kPeerMatchSize);
  Put16(message, 2, sequence);
  return message;
}

// Pairing message, kPairingSize bytes:
//   0      1      2   . . .   23
//  +------+------+--------------+
//  | 0xE660 (BE) |  zero filler |
//  +------+------+--------------+
std::vector<uint8_t> PairingMessage() { return Typed(kMsgPairing, kPairingSize); }

// Relayed match message, kRelayedSize bytes:
//   0      1      2  . . .  8     9      10  . . .  31
//  +------+------+-----------+------+---------------+
//  | 0xF188 (BE) |   filler  | group|     filler    |
//  +------+------+-----------+------+---------------+
std::vector<uint8_t> RelayedMatchMessage(uint8_t group) {
  std::vector<uint8_t> message = Typed(kMsgRelayed, kRelayedSize);
  message[9] = group;
  return message;
}

// Speed-test request or response, kSpeedTestSize bytes (UDP length 18, below the 20 that marks a
// speed-test datagram), the sequence number first byte low:
//   0      1      2   . . .   9
//  +------+------+-------------+
//  | seq lo seq hi| zero filler |
//  +------+------+-------------+
std::vector<uint8_t> SpeedTestMessage(uint16_t sequence) {
  std::vector<uint8_t> message(kSpeedTestSize, 0);
  message[0] = static_cast<uint8_t>(sequence & 0xff);
  message[1] = static_cast<uint8_t>(sequence >> 8);
  return message;
}

bool IsLost(int k, int lost, int count) {
  if (lost <= 0 || count <= 0) return false;
  const int64_t before = static_cast<int64_t>(k) * lost / count;
  const int64_t after = static_cast<int64_t>(k + 1) * lost / count;
  return after > before;
}

void AddLatencySamples(Road& road, const Endpoint& local, const Endpoint& remote, int64_t fromUs, int64_t untilUs,
                       int intervalMs, int latencyMs, uint32_t* index) {
  const int64_t interval = std::max<int64_t>(1, intervalMs) * kUsPerMs;
  const int64_t latencyUs = static_cast<int64_t>(latencyMs) * kUsPerMs;
  for (int64_t at = fromUs; at < untilUs; at += interval) {
    *index = (*index + 1) & 0xffffff;
    Add(road, at, local, remote, RequestMessage(kMsgRequestKeep, *index));
    Add(road, at + latencyUs, remote, local, RequestMessage(kMsgLatencyResponse, *index));
  }
}

void AddPeerRun(Road& road, const Endpoint& opponent, const Endpoint& local, const PeerRun& run) {
  int64_t at = run.atUs;
  for (int k = 0; k < run.count; ++k) {
    if (!IsLost(k, run.lost, run.count))
      Add(road, at, opponent, local, PeerMatchMessage(static_cast<uint16_t>(run.firstSequence + k)));
    at += run.intervalUs;
  }
}

void Merge(Road& road, const Road& more, int64_t offsetUs) {
  for (const TimedDatagram& datagram : more) {
    road.push_back(datagram);
    road.back().atUs += offsetUs;
  }
  SortByTime(road);
}

void SortByTime(Road& road) {
  std::stable_sort(road.begin(), road.end(),
                   [](const TimedDatagram& a, const TimedDatagram& b) { return a.atUs < b.atUs; });
}

Road RelayedMatch(const RelayedMatchOptions& options) {
  Road road;
  int64_t at = 0;
  if (options.pairing) {
    Add(road, at, options.local, options.server, PairingMessage());
    at += static_cast<int64_t>(options.pairingLeadMs) * kUsPerMs;
  }
  const int64_t first = at;
  uint8_t group = options.firstGroup == 0 ? 1 : options.firstGroup;
  for (int g = 0; g < options.groups; ++g) {
    const int lost =
        static_cast<size_t>(g) < options.lostInGroup.size() ? options.lostInGroup[g] : options.lostPerGroup;
    for (int k = 0; k < kMessagesPerGroup; ++k) {
      if (!IsLost(k, lost, kMessagesPerGroup))
        Add(road, at, options.server, options.local, RelayedMatchMessage(group));
      at += options.messageIntervalUs;
    }
    group = static_cast<uint8_t>(group + 1);
    if (group == 0) group = 1;
  }
  if (options.sampleIntervalMs > 0) {
    uint32_t index = options.firstRequestIndex & 0xffffff;
    AddLatencySamples(road, options.local, options.server, first + options.messageIntervalUs / 2, at,
                      options.sampleIntervalMs, options.latencyMs, &index);
    SortByTime(road);
  }
  return road;
}

Road PeerMatch(const PeerMatchOptions& options) {
  Road road;
  const int64_t latencyUs = static_cast<int64_t>(options.latencyMs) * kUsPerMs;
  uint32_t index = options.firstRequestIndex & 0xffffff;
  Add(road, 0, options.local, options.opponent, RequestMessage(kMsgRequestReplace, index));
  Add(road, latencyUs, options.opponent, options.local, RequestMessage(kMsgPeerStart, index));

  const int64_t first = latencyUs + static_cast<int64_t>(options.startLeadMs) * kUsPerMs;
  int64_t at = first;
  for (int k = 0; k < options.messages; ++k) {
    if (!IsLost(k, options.lossPercent, 100))
      Add(road, at, options.opponent, options.local,
          PeerMatchMessage(static_cast<uint16_t>(options.firstSequence + k)));
    at += options.messageIntervalUs;
  }
  // Latency samples for as long as the match messages run; the first comes just after the first
  // match message, which is when the monitor needs one to go on counting.
  AddLatencySamples(road, options.local, options.opponent, first + options.messageIntervalUs / 2, at,
                    options.sampleIntervalMs, options.latencyMs, &index);
  SortByTime(road);
  return road;
}

Road SpeedTest(const SpeedTestOptions& options) {
  Road road;
  const int64_t latencyUs = static_cast<int64_t>(options.latencyMs) * kUsPerMs;
  const int total = options.requests * static_cast<int>(options.servers.size());
  int n = 0;
  for (int i = 0; i < options.requests; ++i) {
    const int64_t at = static_cast<int64_t>(i) * options.requestIntervalMs * kUsPerMs;
    const uint16_t sequence = static_cast<uint16_t>(options.firstSequence + i);
    for (const std::string& address : options.servers) {
      const Endpoint server{address, kSpeedTestPort};
      Add(road, at, options.local, server, SpeedTestMessage(sequence));
      if (!IsLost(n++, options.lossPercent * total / 100, total))
        Add(road, at + latencyUs, server, options.local, SpeedTestMessage(sequence));
    }
  }
  SortByTime(road);
  return road;
}

Road StationFlood(const StationFloodOptions& options) {
  constexpr int kPerThird = 250;
  unsigned a = 0, b = 0, third = 0, fourth = 0;
  if (std::sscanf(options.local.address.c_str(), "%u.%u.%u.%u", &a, &b, &third, &fourth) != 4) return {};
  Road road;
  for (int k = 0; k < options.stations; ++k) {
    char address[32];
    std::snprintf(address, sizeof address, "%u.%u.%u.%u", a, b, (third + 1 + k / kPerThird) % 256, 1 + k % kPerThird);
    Add(road, static_cast<int64_t>(k) * options.intervalUs, {address, options.local.port}, options.server,
        PairingMessage());
  }
  return road;
}

Road AnnouncementFlood(const AnnouncementFloodOptions& options) {
  constexpr int kFirstUnprivilegedPort = 1024;
  constexpr int kPortsAbove = 65536 - kFirstUnprivilegedPort;
  Road road;
  const int first = std::max<int>(options.server.port, kFirstUnprivilegedPort) - kFirstUnprivilegedPort;
  for (int k = 0; k < options.datagrams; ++k) {
    const Endpoint sender{options.server.address,
                          static_cast<uint16_t>(kFirstUnprivilegedPort + (first + k) % kPortsAbove)};
    Add(road, static_cast<int64_t>(k) * options.intervalUs, sender, options.local, RelayedMatchMessage(1));
  }
  return road;
}

}  // namespace vantor::traffic
