// The game's messages and the roads of a match, as timed datagrams for tests and the traffic tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::traffic {

// Payload sizes of the generated messages. The game's own messages vary in size; these are large
// enough for every field the monitor reads, and the speed-test one small enough to count as one.
inline constexpr size_t kRequestSize = 20;
inline constexpr size_t kPeerMatchSize = 32;
inline constexpr size_t kPairingSize = 24;
inline constexpr size_t kRelayedSize = 32;
inline constexpr size_t kSpeedTestSize = 10;
inline constexpr int kMessagesPerGroup = 256;

// A request (0x080B, 0x080C) or a response (0x090B, 0x090C), which carry the same request index.
std::vector<uint8_t> RequestMessage(uint16_t type, uint32_t requestIndex);
// The opponent's peer-to-peer match message (type 0x0000) with its sequence number.
std::vector<uint8_t> PeerMatchMessage(uint16_t sequence);
// The local game's pairing message to a game server (type 0xE660).
std::vector<uint8_t> PairingMessage();
// The server's relayed match message (type 0xF188) with its group byte.
std::vector<uint8_t> RelayedMatchMessage(uint8_t group);
// A speed-test request or response (UDP port 5521) with its sequence number.
std::vector<uint8_t> SpeedTestMessage(uint16_t sequence);

struct Endpoint {
  std::string address;
  uint16_t port = 0;
};

// One datagram of a road, atUs microseconds after the road's start.
struct TimedDatagram {
  int64_t atUs = 0;
  Endpoint from;
  Endpoint to;
  std::vector<uint8_t> payload;
};

// Datagrams in time order (equal times keep the order in which they were made).
using Road = std::vector<TimedDatagram>;

// Which of count messages are lost when lost of them are to be lost, spread evenly: message k is lost
// when floor((k + 1) * lost / count) moves past floor(k * lost / count).
bool IsLost(int k, int lost, int count);

// A match relayed by a game server: the local game's pairing message, then the server's match messages
// in groups of 256 with group bytes firstGroup, firstGroup + 1, ... (0 is skipped: it means "no group").
// The monitor reports a group's loss when the next group starts, so the last group is never reported;
// more than 24 group changes confirm the match. With sampleIntervalMs above 0, local 0x080C requests
// answered by the server's 0x090C after latencyMs run beside the match messages: until the match is
// confirmed they give the monitor the latency that its loss reports wait for.
struct RelayedMatchOptions {
  Endpoint local{"198.18.7.1", 40000};
  Endpoint server{"198.19.0.2", 30001};
  bool pairing = true;      // false: the match is joined already running (no pairing message)
  int pairingLeadMs = 500;  // pairing message to the server's first match message
  int groups = 30;
  int lostPerGroup = 0;          // messages of every group that never arrive, 0 to 256
  std::vector<int> lostInGroup;  // losses of the first groups in turn; later groups lose lostPerGroup
  int messageIntervalUs = 1000;  // between two match messages of the server
  uint8_t firstGroup = 1;
  int sampleIntervalMs = 0;
  int latencyMs = 40;
  uint32_t firstRequestIndex = 0x000100;
};
Road RelayedMatch(const RelayedMatchOptions& options);

// A peer-to-peer match: a local 0x080B request answered by the opponent's 0x090B after latencyMs
// (the start), then the opponent's match messages with sequence numbers firstSequence, +1, ..., and
// every sampleIntervalMs a local 0x080C request answered by a 0x090C after latencyMs. Sequence numbers
// reaching 2999 qualify the match for the log.
struct PeerMatchOptions {
  Endpoint local{"198.18.7.1", 40000};
  Endpoint opponent{"198.19.0.2", 40001};
  int latencyMs = 40;
  int messages = 3200;
  uint16_t firstSequence = 0;
  int lossPercent = 0;  // match messages that never arrive, spread evenly
  int messageIntervalUs = 33333;
  int sampleIntervalMs = 1000;
  int startLeadMs = 1000;  // the start response to the first match message
  uint32_t firstRequestIndex = 0x000100;
};
Road PeerMatch(const PeerMatchOptions& options);

// The game's speed test: for each of `requests` rounds, one request from the local port to port 5521
// of every server, each answered after latencyMs unless lost.
struct SpeedTestOptions {
  Endpoint local{"198.18.7.1", 40002};
  std::vector<std::string> servers{"198.19.0.2"};
  int requests = 10;
  int latencyMs = 30;
  int lossPercent = 0;  // requests without a response, spread evenly
  int requestIntervalMs = 100;
  uint16_t firstSequence = 1;
};
Road SpeedTest(const SpeedTestOptions& options);

// Forged announcements: one relayed match message from each of `datagrams` source ports of one
// address (firstPort, firstPort + 1, ..., wrapping round to 1024 after 65535), one every intervalUs.
// The monitor takes each for the start of a new relayed match.
struct AnnouncementFloodOptions {
  Endpoint local{"198.18.7.1", 40000};
  Endpoint server{"198.19.0.2", 20000};  // the first source port
  int datagrams = 300;
  int intervalUs = 10000;
};
Road AnnouncementFlood(const AnnouncementFloodOptions& options);

// Forged stations: one pairing message to the server from each of `stations` addresses inside the local
// address's prefix (198.18.8.1, 198.18.8.2, ... for 198.18.7.1: the third and fourth numbers counted on
// from the local address's third plus one), one every intervalUs. Each looks like another console of the
// house starting a relayed match.
struct StationFloodOptions {
  Endpoint local{"198.18.7.1", 40000};
  Endpoint server{"198.19.0.2", 30001};
  int stations = 20000;
  int intervalUs = 100;
};
Road StationFlood(const StationFloodOptions& options);

// A run of the opponent's peer-to-peer match messages: `count` sequence numbers from firstSequence
// on, one slot every intervalUs from atUs on; `lost` of them, spread evenly, never arrive (a run's
// first message always does while lost < count).
struct PeerRun {
  int64_t atUs = 0;
  uint16_t firstSequence = 0;
  int count = 0;
  int lost = 0;
  int intervalUs = 1000;
};
void AddPeerRun(Road& road, const Endpoint& opponent, const Endpoint& local, const PeerRun& run);

// Local 0x080C requests every intervalMs from fromUs until untilUs, each answered by the remote's
// 0x090C latencyMs later, with request indices after *index.
void AddLatencySamples(Road& road, const Endpoint& local, const Endpoint& remote, int64_t fromUs, int64_t untilUs,
                       int intervalMs, int latencyMs, uint32_t* index);

// Stable time order, for roads put together from several.
void SortByTime(Road& road);

// Adds another road's datagrams, offsetUs later than that road has them, and keeps the time order.
void Merge(Road& road, const Road& more, int64_t offsetUs);

}  // namespace vantor::traffic
