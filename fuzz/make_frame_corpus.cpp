// Writes the frame fuzz target's seed inputs: valid messages and match roads, edge cases, damaged frames.
//   make_frame_corpus FOLDER
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_filter.h"
#include "frame_input.h"
#include "match/classifier.h"
#include "seed_folder.h"
#include "traffic/game_traffic.h"
#include "traffic/udp_frame.h"

namespace {

using vantor::fuzz::AppendFrameRecord;
using vantor::traffic::BuildUdpFrame;
using vantor::traffic::FrameSpec;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kEthernet = 0;
constexpr uint8_t kRawIp = 1;
constexpr uint8_t kNull = 3;
constexpr uint8_t kLinuxSll = 4;
constexpr uint8_t kLinuxSll2 = 5;
constexpr uint8_t kIPv4Link = 6;
constexpr uint8_t kUnknownLink = 7;
constexpr uint8_t kIPv6Link = vantor::fuzz::kSettingLinkHighBit | 0;  // pick 8

std::string corpusFolder;
int filesWritten = 0;

void Save(const std::string& name, const Bytes& input) {
  std::ofstream out(corpusFolder + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  ++filesWritten;
}

void SaveFrames(const std::string& name, uint8_t settings, const std::vector<Bytes>& frames, uint16_t stepMs = 10) {
  Bytes input{settings};
  for (const Bytes& frame : frames) AppendFrameRecord(input, stepMs, frame);
  Save(name, input);
}

FrameSpec Spec(const std::string& src, const std::string& dst, Bytes payload, int linkType = 1) {
  FrameSpec spec;
  spec.linkType = linkType;
  spec.src = src;
  spec.dst = dst;
  spec.payload = std::move(payload);
  return spec;
}

// A raw IP frame behind a link header of the given length (its bytes are never read).
Bytes BehindLinkHeader(size_t headerLength, const FrameSpec& rawSpec) {
  Bytes frame(headerLength, 0);
  const Bytes ip = BuildUdpFrame(rawSpec);
  frame.insert(frame.end(), ip.begin(), ip.end());
  return frame;
}

// One whole road as records, each step the gap to the datagram before it.
void SaveRoad(const std::string& name, uint8_t settings, const vantor::traffic::Road& road) {
  Bytes input{settings};
  int64_t before = road.empty() ? 0 : road.front().atUs;
  for (const auto& datagram : road) {
    FrameSpec spec = Spec(datagram.from.address, datagram.to.address, datagram.payload);
    spec.srcPort = datagram.from.port;
    spec.dstPort = datagram.to.port;
    const int64_t gapMs = (datagram.atUs - before) / 1000;
    AppendFrameRecord(input, static_cast<uint16_t>(gapMs > 0xffff ? 0xffff : gapMs), BuildUdpFrame(spec));
    before = datagram.atUs;
  }
  Save(name, input);
}

void Messages() {
  using namespace vantor;
  using namespace vantor::traffic;
  const std::string local = "198.18.7.1";
  const std::string remote = "198.19.0.2";
  struct Named {
    const char* name;
    Bytes payload;
    bool fromLocal;
  };
  const std::vector<Named> messages = {
      {"request_replace", RequestMessage(kMsgRequestReplace, 0x000101), true},
      {"request_keep", RequestMessage(kMsgRequestKeep, 0x000102), true},
      {"peer_start", RequestMessage(kMsgPeerStart, 0x000101), false},
      {"latency_response", RequestMessage(kMsgLatencyResponse, 0x000102), false},
      {"peer_match", PeerMatchMessage(7), false},
      {"pairing", PairingMessage(), true},
      {"relayed", RelayedMatchMessage(3), false},
  };
  for (const Named& m : messages) {
    const std::string src = m.fromLocal ? local : remote;
    const std::string dst = m.fromLocal ? remote : local;
    SaveFrames(std::string("eth_") + m.name, kEthernet, {BuildUdpFrame(Spec(src, dst, m.payload))});
    SaveFrames(std::string("raw_") + m.name, kRawIp, {BuildUdpFrame(Spec(src, dst, m.payload, 12))});
    SaveFrames(std::string("eth6_") + m.name, kEthernet,
               {BuildUdpFrame(Spec(m.fromLocal ? "fd00:198:18::1" : "fd00:198:19::2",
                                   m.fromLocal ? "fd00:198:19::2" : "fd00:198:18::1", m.payload))});
  }
  // A request and its answer: a peer-to-peer start, then a latency sample, on every link header.
  const Bytes request = RequestMessage(kMsgRequestReplace, 0x00abcd);
  const Bytes answer = RequestMessage(kMsgPeerStart, 0x00abcd);
  SaveFrames("peer_start_pair_eth", kEthernet,
             {BuildUdpFrame(Spec(local, remote, request)), BuildUdpFrame(Spec(remote, local, answer))}, 40);
  const struct {
    const char* name;
    uint8_t setting;
    size_t header;
  } links[] = {{"null", kNull, 4}, {"sll", kLinuxSll, 16}, {"sll2", kLinuxSll2, 20}, {"unknown", kUnknownLink, 14}};
  for (const auto& link : links)
    SaveFrames(std::string("peer_start_pair_") + link.name, link.setting,
               {BehindLinkHeader(link.header, Spec(local, remote, request, 12)),
                BehindLinkHeader(link.header, Spec(remote, local, answer, 12))},
               40);
  // Speed test: a request to a built-in-less server (learned), its answer, and a one-byte datagram.
  FrameSpec speedRequest = Spec(local, remote, SpeedTestMessage(9));
  speedRequest.dstPort = 5521;
  FrameSpec speedAnswer = Spec(remote, local, SpeedTestMessage(9));
  speedAnswer.srcPort = 5521;
  FrameSpec speedTiny = Spec(local, remote, Bytes{1});
  speedTiny.dstPort = 5521;
  SaveFrames("speed_test_pair", kEthernet,
             {BuildUdpFrame(speedRequest), BuildUdpFrame(speedAnswer), BuildUdpFrame(speedTiny)}, 30);
}

void Roads() {
  using namespace vantor::traffic;
  PeerMatchOptions peer;
  peer.messages = 60;
  peer.firstSequence = 2960;  // reaches the log's 2999 within a short road
  peer.messageIntervalUs = 200000;
  peer.lossPercent = 10;
  SaveRoad("road_peer_match", kEthernet, PeerMatch(peer));
  SaveRoad("road_peer_match_chinese", kEthernet | vantor::fuzz::kSettingChinese, PeerMatch(peer));

  RelayedMatchOptions relayed;
  relayed.groups = 28;
  relayed.lostPerGroup = 250;  // six messages a group keep the road short
  relayed.sampleIntervalMs = 300;
  SaveRoad("road_relayed_match", kEthernet, RelayedMatch(relayed));
  SaveRoad("road_relayed_match_typing", kEthernet | vantor::fuzz::kSettingPlayerTyping, RelayedMatch(relayed));

  SpeedTestOptions speed;
  speed.servers = {"198.19.0.2", "198.19.0.3"};
  speed.requests = 6;
  speed.lossPercent = 30;
  SaveRoad("road_speed_test", kEthernet, SpeedTest(speed));
}

void Damaged() {
  using namespace vantor;
  using namespace vantor::traffic;
  const Bytes payload = RequestMessage(kMsgPeerStart, 0x000101);
  const Bytes whole = BuildUdpFrame(Spec("198.19.0.2", "198.18.7.1", payload));
  // Cut inside every header: link, IPv4, UDP, payload.
  for (size_t cut : {0u, 1u, 13u, 14u, 15u, 33u, 34u, 35u, 41u, 42u, 43u, 50u, 60u}) {
    Bytes frame(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut < whole.size() ? cut : whole.size()));
    SaveFrames("cut_ipv4_at_" + std::to_string(cut), kEthernet, {frame});
  }
  // IPv4 header length field below 20 and beyond the frame; a later fragment; not UDP; version 5.
  Bytes shortIhl = whole;
  shortIhl[14] = 0x44;
  Bytes longIhl = whole;
  longIhl[14] = 0x4f;
  Bytes laterFragment = whole;
  laterFragment[20] = 0x00;
  laterFragment[21] = 0x10;
  Bytes tcp = whole;
  tcp[23] = 6;
  Bytes version5 = whole;
  version5[14] = 0x55;
  SaveFrames("ipv4_header_fields", kEthernet, {shortIhl, longIhl, laterFragment, tcp, version5});
  // The most IPv4 options there can be.
  FrameSpec options = Spec("198.19.0.2", "198.18.7.1", payload);
  options.ipv4OptionWords = 10;
  SaveFrames("ipv4_most_options", kEthernet, {BuildUdpFrame(options)});
  // UDP length fields that disagree with the frame.
  std::vector<Bytes> lengths;
  for (int length : {0, 7, 8, 9, 27, 65535}) {
    FrameSpec spec = Spec("198.19.0.2", "198.18.7.1", payload);
    spec.udpLengthOverride = length;
    lengths.push_back(BuildUdpFrame(spec));
  }
  SaveFrames("udp_length_fields", kEthernet, lengths);
  // IPv6 extension chains: allowed ones, a first fragment, the longest chain read, one too long.
  const std::vector<std::vector<uint8_t>> chains = {{0, 43, 60}, {44}, {0, 0, 0, 0, 0, 0, 0, 0}, {60, 60, 60, 60, 60, 60, 60, 60, 60}};
  std::vector<Bytes> ipv6;
  for (const auto& chain : chains) {
    FrameSpec spec = Spec("fd00:198:19::2", "fd00:198:18::1", payload);
    spec.ipv6Extensions = chain;
    ipv6.push_back(BuildUdpFrame(spec));
  }
  Bytes laterFragment6 = ipv6[1];
  laterFragment6[14 + 40 + 3] = 0x08;  // offset 1
  ipv6.push_back(laterFragment6);
  SaveFrames("ipv6_extension_chains", kEthernet, ipv6);
  Bytes cut6 = ipv6[0];
  cut6.resize(14 + 40 + 9);  // ends inside the routing header
  SaveFrames("ipv6_cut_in_extension", kEthernet, {cut6});
  // A message type with nothing after it, and a relayed message one byte short of its group.
  Bytes typeOnly = BuildUdpFrame(Spec("198.19.0.2", "198.18.7.1", Bytes{0xf1, 0x88}));
  Bytes shortRelayed = BuildUdpFrame(Spec("198.19.0.2", "198.18.7.1", Bytes{0xf1, 0x88, 0, 0, 0, 0, 0, 0, 0}));
  SaveFrames("short_messages", kEthernet, {typeOnly, shortRelayed});
}

// Datagrams the capture filter leaves out: every excluded port on either side, both excluded hosts.
void FilteredOut() {
  using namespace vantor;
  const Bytes payload = traffic::RequestMessage(kMsgPeerStart, 0x000101);
  std::vector<Bytes> frames;
  for (const uint16_t port : kExcludedPorts) {
    FrameSpec spec = Spec("198.19.0.2", "198.18.7.1", payload);
    spec.srcPort = port;
    frames.push_back(BuildUdpFrame(spec));
    spec.srcPort = 40001;
    spec.dstPort = port;
    frames.push_back(BuildUdpFrame(spec));
  }
  frames.push_back(BuildUdpFrame(Spec(kExcludedHostA, "198.18.7.1", payload)));
  frames.push_back(BuildUdpFrame(Spec("198.18.7.1", kExcludedHostB, payload)));
  SaveFrames("filtered_out", kEthernet, frames);
}

// Frames of a mirrored switch port: one and two VLAN tags (each tag protocol), three, a cut in the tags,
// an excluded port behind a tag.
void Tagged() {
  using namespace vantor;
  using vantor::traffic::WithVlanTags;
  const Bytes pairing = BuildUdpFrame(Spec("198.18.7.1", "198.19.0.2", traffic::PairingMessage()));
  const Bytes relayed = BuildUdpFrame(Spec("198.19.0.2", "198.18.7.1", traffic::RelayedMatchMessage(3)));
  const Bytes relayed6 = BuildUdpFrame(Spec("fd00:198:19::2", "fd00:198:18::1", traffic::RelayedMatchMessage(4)));
  FrameSpec dns = Spec("198.19.0.2", "198.18.7.1", traffic::RelayedMatchMessage(5));
  dns.srcPort = 53;
  const Bytes doubleTagged = WithVlanTags(relayed, {{0x88a8, 20}, {0x8100, 10}});
  SaveFrames("vlan_tags", kEthernet,
             {WithVlanTags(pairing, {{0x8100, 10}}), doubleTagged, WithVlanTags(relayed6, {{0x9100, 20}, {0x8100, 10}}),
              WithVlanTags(relayed, {{0x8100, 30}, {0x88a8, 20}, {0x8100, 10}}),
              Bytes(doubleTagged.begin(), doubleTagged.begin() + 19), WithVlanTags(BuildUdpFrame(dns), {{0x8100, 10}})});
}

Bytes WithBytes(Bytes frame, size_t at, const Bytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), frame.begin() + static_cast<std::ptrdiff_t>(at));
  return frame;
}

Bytes Cut(const Bytes& frame, size_t length) { return Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length)); }

// Frames as routers and mirrors deliver them: PPPoE sessions, TZSP copies, Linux cooked frames of every
// protocol, the raw links of one IP version; and IPv4 total lengths below the header's.
void Mirrored() {
  using namespace vantor;
  using namespace vantor::traffic;
  const Bytes pairing = BuildUdpFrame(Spec("198.18.7.1", "198.19.0.2", PairingMessage()));
  const Bytes relayed = BuildUdpFrame(Spec("198.19.0.2", "198.18.7.1", RelayedMatchMessage(3)));
  const Bytes relayed6 = BuildUdpFrame(Spec("fd00:198:19::2", "fd00:198:18::1", RelayedMatchMessage(4)));
  const Bytes pppoe = InPppoeSession(pairing);
  SaveFrames("pppoe_sessions", kEthernet,
             {pppoe, WithVlanTags(InPppoeSession(relayed), {{0x8100, 7}}), InPppoeSession(relayed6),
              WithVlanTags(InPppoeSession(relayed), {{0x88a8, 20}, {0x8100, 7}}), WithBytes(pppoe, 20, {0xc0, 0x21}),
              WithBytes(pppoe, 12, {0x88, 0x63}), Cut(pppoe, 21)});
  FrameSpec router = Spec("198.19.0.9", "198.18.7.20", {});
  router.srcPort = 39001;
  FrameSpec dns = Spec("198.19.0.2", "198.18.7.1", RelayedMatchMessage(5));
  dns.srcPort = 53;
  const Bytes mirrored = InTzsp(pairing, router);
  SaveFrames("tzsp_copies", kEthernet,
             {mirrored, InTzsp(relayed, router, {10, 1, 0xc4, 0, 13, 4, 1, 2, 3, 4}), InTzsp(pppoe, router),
              InTzsp(relayed6, router), InTzsp(BuildUdpFrame(dns), router), InTzsp(mirrored, router),
              Cut(mirrored, mirrored.size() - 20), BuildUdpFrame([&router] {
                FrameSpec keepAlive = router;
                keepAlive.dstPort = kTzspPort;
                keepAlive.payload = {1, 4, 0, 1};
                return keepAlive;
              }())});
  const Bytes pairingPacket = BuildUdpFrame(Spec("198.18.7.1", "198.19.0.2", PairingMessage(), 12));
  const Bytes relayedPacket6 = BuildUdpFrame(Spec("fd00:198:19::2", "fd00:198:18::1", RelayedMatchMessage(4), 12));
  const Bytes cooked = BehindLinkHeader(16, Spec("198.18.7.1", "198.19.0.2", PairingMessage(), 12));
  SaveFrames("sll_protocols", kLinuxSll,
             {WithBytes(cooked, 14, {0x08, 0x00}), WithBytes(cooked, 14, {0x08, 0x06}), WithBytes(cooked, 14, {0x81, 0x00}),
              WithBytes(cooked, 14, {0x88, 0x64})});
  const Bytes cooked2 = BehindLinkHeader(20, Spec("fd00:198:19::2", "fd00:198:18::1", RelayedMatchMessage(4), 12));
  SaveFrames("sll2_protocols", kLinuxSll2, {WithBytes(cooked2, 0, {0x86, 0xdd}), WithBytes(cooked2, 0, {0x08, 0x06})});
  SaveFrames("raw_ipv4_link", kIPv4Link, {pairingPacket, relayedPacket6});
  SaveFrames("raw_ipv6_link", kIPv6Link, {relayedPacket6, pairingPacket});
  SaveFrames("ipv4_total_length_below_header", kEthernet,
             {WithBytes(pairing, 16, {0, 19}), WithBytes(pairing, 16, {0, 0}), WithBytes(pairing, 16, {0, 20})});
}

}  // namespace

int main(int argc, char** argv) {
  corpusFolder = vantor::fuzz::SeedFolder(argc, argv);
  Messages();
  Roads();
  Damaged();
  FilteredOut();
  Tagged();
  Mirrored();
  std::printf("%d seed inputs written to %s\n", filesWritten, corpusFolder.c_str());
  return 0;
}
