// The traffic tool's messages and roads, read back through the monitor's decoder and from capture files.
#include "traffic/game_traffic.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <map>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "match/classifier.h"
#include "speedtest/speed_servers.h"
#include "support/monitor_process.h"
#include "traffic/traffic_output.h"

namespace vantor {
namespace {

using traffic::TimedDatagram;

// What the monitor reads of one generated datagram, decoded the way the capture thread decodes it.
struct Read {
  DecodeResult result = DecodeResult::kTooShort;
  std::string src, dst;
  uint16_t srcPort = 0, dstPort = 0;
  bool speedTest = false;
  std::vector<uint8_t> payload;
  uint16_t type = 0xffff;
  uint32_t sequence = 0;       // bytes 0..3
  uint8_t group = 0;           // byte 9
  uint32_t requestIndex = 0;   // bytes 17..19
  uint16_t speedSequence = 0;  // bytes 0..1, first byte low
};

Read DecodeBytes(int linkType, const std::vector<uint8_t>& frame) {
  pcap_pkthdr header{};
  header.caplen = header.len = static_cast<bpf_u_int32>(frame.size());
  Datagram d{};
  Read r;
  r.result = DecodeFrame(linkType, &header, frame.data(), &d);
  if (r.result != DecodeResult::kOk) return r;
  r.src = d.src.Text().c_str();
  r.dst = d.dst.Text().c_str();
  r.srcPort = d.srcPort;
  r.dstPort = d.dstPort;
  r.speedTest = IsSpeedTestSample(d);
  r.payload.assign(d.payload, d.payload + d.payloadLength);
  const ByteReader bytes{d.payload, static_cast<size_t>(d.payloadLength)};
  bytes.be16(0, &r.type);
  bytes.be32(0, &r.sequence);
  bytes.u8(9, &r.group);
  bytes.be24(17, &r.requestIndex);
  bytes.le16(0, &r.speedSequence);
  return r;
}

Read Decode(const TimedDatagram& datagram, int linkType = kLinkEthernet) {
  return DecodeBytes(linkType, traffic::FrameOf(datagram, linkType));
}

TimedDatagram Between(const char* from, const char* to, std::vector<uint8_t> payload) {
  return TimedDatagram{0, {from, 40000}, {to, 30001}, std::move(payload)};
}

TEST(GameTraffic, EachMessageDecodesToTheFieldsTheMonitorReads) {
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    uint16_t type;
    uint32_t sequence;
    uint8_t group;
    uint32_t requestIndex;
  };
  const Case cases[] = {
      {"request replace", traffic::RequestMessage(kMsgRequestReplace, 0x123456), kMsgRequestReplace, 0x080B0000, 0,
       0x123456},
      {"request keep", traffic::RequestMessage(kMsgRequestKeep, 0xFFFFFF), kMsgRequestKeep, 0x080C0000, 0, 0xFFFFFF},
      {"peer start", traffic::RequestMessage(kMsgPeerStart, 1), kMsgPeerStart, 0x090B0000, 0, 1},
      {"latency response", traffic::RequestMessage(kMsgLatencyResponse, 0x010203), kMsgLatencyResponse, 0x090C0000, 0,
       0x010203},
      {"peer match", traffic::PeerMatchMessage(2999), kMsgPeerMatch, 2999, 0, 0},
      {"peer match top", traffic::PeerMatchMessage(65535), kMsgPeerMatch, 65535, 0, 0},
      {"pairing", traffic::PairingMessage(), kMsgPairing, 0xE6600000, 0, 0},
      {"relayed", traffic::RelayedMatchMessage(0xAB), kMsgRelayed, 0xF1880000, 0xAB, 0},
  };
  for (const char* address : {"198.19.0.2", "2001:db8:19::2"}) {
    const bool v6 = std::string(address).find(':') != std::string::npos;
    for (int link : {kLinkEthernet, kLinkRawIp}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + address + " link " + std::to_string(link));
        const Read r = Decode(Between(address, v6 ? "2001:db8:18::1" : "198.18.7.1", c.payload), link);
        ASSERT_EQ(r.result, DecodeResult::kOk);
        EXPECT_EQ(r.src, address);
        EXPECT_EQ(r.srcPort, 40000);
        EXPECT_EQ(r.dstPort, 30001);
        EXPECT_FALSE(r.speedTest);
        EXPECT_EQ(r.payload, c.payload);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.sequence, c.sequence);
        EXPECT_EQ(r.group, c.group);
        EXPECT_EQ(r.requestIndex, c.requestIndex);
      }
    }
  }
}

TEST(GameTraffic, SpeedTestMessagesGoToTheSpeedSamplerBothWays) {
  const TimedDatagram request{
      0, {"198.18.7.1", 40002}, {"198.19.0.5", kSpeedTestPort}, traffic::SpeedTestMessage(0x1234)};
  const TimedDatagram response{
      0, {"198.19.0.5", kSpeedTestPort}, {"198.18.7.1", 40002}, traffic::SpeedTestMessage(0x1234)};
  for (const TimedDatagram& d : {request, response}) {
    const Read r = Decode(d);
    ASSERT_EQ(r.result, DecodeResult::kOk);
    EXPECT_TRUE(r.speedTest);
    EXPECT_EQ(r.payload[0], 0x34);
    EXPECT_EQ(r.speedSequence, 0x1234);
  }
}

TEST(GameTraffic, LossesAreSpreadEvenlyAndExact) {
  for (int lost : {0, 1, 26, 34, 128, 255, 256}) {
    int count = 0;
    for (int k = 0; k < 256; ++k) count += traffic::IsLost(k, lost, 256);
    EXPECT_EQ(count, lost);
  }
  EXPECT_FALSE(traffic::IsLost(0, 1, 256));  // a single loss is not the group's first message
}

TEST(GameTraffic, RelayedMatchRoad) {
  traffic::RelayedMatchOptions options;
  options.groups = 3;
  options.lostPerGroup = 26;
  options.firstGroup = 255;  // wraps past 0, which means "no group"
  options.messageIntervalUs = 100;
  const traffic::Road road = traffic::RelayedMatch(options);
  ASSERT_FALSE(road.empty());

  const Read pairing = Decode(road.front());
  EXPECT_EQ(pairing.type, kMsgPairing);
  EXPECT_EQ(pairing.src, "198.18.7.1");
  EXPECT_EQ(pairing.dst, "198.19.0.2");
  EXPECT_EQ(pairing.dstPort, 30001);

  std::vector<uint8_t> groupOrder;
  std::map<uint8_t, int> perGroup;
  int64_t last = -1;
  for (size_t i = 1; i < road.size(); ++i) {
    const Read r = Decode(road[i]);
    ASSERT_EQ(r.type, kMsgRelayed);
    EXPECT_EQ(r.src, "198.19.0.2");
    EXPECT_EQ(r.srcPort, 30001);
    EXPECT_EQ(r.dstPort, 40000);
    EXPECT_GT(road[i].atUs, last);
    last = road[i].atUs;
    if (groupOrder.empty() || groupOrder.back() != r.group) groupOrder.push_back(r.group);
    ++perGroup[r.group];
  }
  EXPECT_EQ(groupOrder, (std::vector<uint8_t>{255, 1, 2}));
  for (const auto& [group, count] : perGroup) EXPECT_EQ(count, 230) << int(group);
  // Pairing lead plus three groups of 256 message slots.
  EXPECT_EQ(road[1].atUs, 500'000);
  EXPECT_LT(road.back().atUs, 500'000 + 3 * 256 * 100);

  options.pairing = false;
  EXPECT_EQ(Decode(traffic::RelayedMatch(options).front()).type, kMsgRelayed);
}

TEST(GameTraffic, AnnouncementFloodSendsEachMessageFromTheNextPort) {
  traffic::AnnouncementFloodOptions options;
  options.server = {"198.19.0.3", 65534};
  options.datagrams = 4;
  options.intervalUs = 2500;
  const traffic::Road road = traffic::AnnouncementFlood(options);
  ASSERT_EQ(road.size(), 4u);
  const uint16_t ports[] = {65534, 65535, 1024, 1025};  // wraps past the last port to the first unprivileged
  for (size_t i = 0; i < road.size(); ++i) {
    const Read r = Decode(road[i]);
    EXPECT_EQ(r.type, kMsgRelayed);
    EXPECT_EQ(r.src, "198.19.0.3");
    EXPECT_EQ(r.srcPort, ports[i]);
    EXPECT_EQ(r.dst, "198.18.7.1");
    EXPECT_EQ(r.dstPort, 40000);
    EXPECT_EQ(road[i].atUs, static_cast<int64_t>(i) * 2500);
  }
}

TEST(GameTraffic, RelayedGroupsLoseTheirOwnCounts) {
  traffic::RelayedMatchOptions options;
  options.pairing = false;
  options.groups = 4;
  options.lostInGroup = {0, 244, 26};  // the fourth group falls back to lostPerGroup
  options.lostPerGroup = 13;
  std::map<uint8_t, int> perGroup;
  for (const TimedDatagram& d : traffic::RelayedMatch(options)) ++perGroup[Decode(d).group];
  EXPECT_EQ(perGroup, (std::map<uint8_t, int>{{1, 256}, {2, 12}, {3, 230}, {4, 243}}));
}

TEST(GameTraffic, RelayedMatchWithLatencySamples) {
  traffic::RelayedMatchOptions options;
  options.groups = 3;
  options.messageIntervalUs = 100;  // 76.8 ms of match messages
  options.sampleIntervalMs = 20;
  options.latencyMs = 7;
  const traffic::Road road = traffic::RelayedMatch(options);
  std::map<uint32_t, int64_t> asked;
  int relayed = 0;
  int answered = 0;
  for (size_t i = 1; i < road.size(); ++i) {
    ASSERT_GE(road[i].atUs, road[i - 1].atUs);
    const Read r = Decode(road[i]);
    if (r.type == kMsgRelayed) {
      ++relayed;
    } else if (r.type == kMsgRequestKeep) {
      EXPECT_EQ(r.src, "198.18.7.1");
      EXPECT_EQ(r.dst, "198.19.0.2");
      asked[r.requestIndex] = road[i].atUs;
    } else {
      ASSERT_EQ(r.type, kMsgLatencyResponse);
      EXPECT_EQ(r.src, "198.19.0.2");
      ASSERT_EQ(asked.count(r.requestIndex), 1u);
      EXPECT_EQ(road[i].atUs - asked[r.requestIndex], 7'000);
      ++answered;
    }
  }
  EXPECT_EQ(relayed, 3 * 256);
  EXPECT_EQ(asked.size(), 4u);
  EXPECT_EQ(answered, 4);
  EXPECT_GT(asked.begin()->second, 500'000) << "the first sample follows the first match message";
}

TEST(GameTraffic, PeerMatchRoad) {
  traffic::PeerMatchOptions options;
  options.messages = 200;
  options.lossPercent = 10;
  options.firstSequence = 100;
  options.latencyMs = 45;
  options.messageIntervalUs = 20'000;  // four seconds of match messages
  const traffic::Road road = traffic::PeerMatch(options);

  const Read request = Decode(road[0]);
  const Read start = Decode(road[1]);
  EXPECT_EQ(request.type, kMsgRequestReplace);
  EXPECT_EQ(request.src, "198.18.7.1");
  EXPECT_EQ(start.type, kMsgPeerStart);
  EXPECT_EQ(start.src, "198.19.0.2");
  EXPECT_EQ(start.requestIndex, request.requestIndex);
  EXPECT_EQ(road[1].atUs - road[0].atUs, 45'000);

  std::vector<uint32_t> sequences;
  std::map<uint32_t, int64_t> asked;  // request index -> time of the 0x080C
  int samples = 0;
  int64_t firstMatch = -1;
  int64_t firstSample = -1;
  for (size_t i = 2; i < road.size(); ++i) {
    ASSERT_GE(road[i].atUs, road[i - 1].atUs);
    const Read r = Decode(road[i]);
    if (r.type == kMsgPeerMatch) {
      EXPECT_EQ(r.src, "198.19.0.2");
      sequences.push_back(r.sequence);
      if (firstMatch < 0) firstMatch = road[i].atUs;
    } else if (r.type == kMsgRequestKeep) {
      EXPECT_EQ(r.src, "198.18.7.1");
      asked[r.requestIndex] = road[i].atUs;
      if (firstSample < 0) firstSample = road[i].atUs;
    } else {
      ASSERT_EQ(r.type, kMsgLatencyResponse);
      ASSERT_EQ(asked.count(r.requestIndex), 1u) << "a response before its request";
      EXPECT_EQ(road[i].atUs - asked[r.requestIndex], 45'000);
      ++samples;
    }
  }
  ASSERT_EQ(sequences.size(), 180u);
  EXPECT_EQ(sequences.front(), 100u);
  EXPECT_LE(sequences.back(), 299u);
  for (size_t i = 1; i < sequences.size(); ++i) EXPECT_GT(sequences[i], sequences[i - 1]);
  EXPECT_GT(firstSample, firstMatch);  // the sample that lets the monitor count on comes after the first message
  EXPECT_EQ(samples, 4);
  EXPECT_NE(asked.count(request.requestIndex), 1u) << "request indices are not reused";
}

TEST(GameTraffic, PeerRunsAndMergedRoads) {
  traffic::Road road;
  traffic::PeerRun run;
  run.atUs = 1'000;
  run.firstSequence = 65530;  // wraps past 65535 as the game's numbers do
  run.count = 10;
  run.lost = 3;
  run.intervalUs = 500;
  const traffic::Endpoint opponent{"198.19.0.2", 40001};
  const traffic::Endpoint local{"198.18.7.1", 40000};
  traffic::AddPeerRun(road, opponent, local, run);
  std::vector<uint32_t> sequences;
  for (const TimedDatagram& d : road) {
    const Read r = Decode(d);
    ASSERT_EQ(r.type, kMsgPeerMatch);
    EXPECT_EQ(d.atUs, 1'000 + 500 * static_cast<int64_t>((r.sequence + 65536 - 65530) % 65536));
    sequences.push_back(r.sequence);
  }
  EXPECT_EQ(sequences, (std::vector<uint32_t>{65530, 65531, 65532, 65534, 65535, 1, 2}));

  traffic::Road samples;
  uint32_t index = 0xffffff;  // the next index wraps to 0
  traffic::AddLatencySamples(samples, local, opponent, 0, 2'000, 1, 3, &index);
  ASSERT_EQ(samples.size(), 4u);
  EXPECT_EQ(index, 1u);
  traffic::Merge(road, samples, 1'200);
  ASSERT_EQ(road.size(), 11u);
  for (size_t i = 1; i < road.size(); ++i) EXPECT_GE(road[i].atUs, road[i - 1].atUs);
  EXPECT_EQ(Decode(road[1]).type, kMsgRequestKeep);  // 1'200 us, between the messages at 1'000 and 1'500
  EXPECT_EQ(Decode(road[1]).requestIndex, 0u);
  EXPECT_EQ(road[1].atUs, 1'200);
}

TEST(GameTraffic, SpeedTestRoad) {
  traffic::SpeedTestOptions options;
  options.servers = {"198.19.0.5", "198.19.0.6"};
  options.requests = 10;
  options.lossPercent = 20;
  options.latencyMs = 30;
  const traffic::Road road = traffic::SpeedTest(options);
  std::map<std::string, std::map<uint16_t, int64_t>> sent;
  int responses = 0;
  for (const TimedDatagram& d : road) {
    const Read r = Decode(d);
    ASSERT_TRUE(r.speedTest);
    if (r.src == "198.18.7.1") {
      EXPECT_EQ(r.dstPort, kSpeedTestPort);
      sent[r.dst][r.speedSequence] = d.atUs;
    } else {
      EXPECT_EQ(r.srcPort, kSpeedTestPort);
      EXPECT_EQ(r.dst, "198.18.7.1");
      ASSERT_EQ(sent[r.src].count(r.speedSequence), 1u);
      EXPECT_EQ(d.atUs - sent[r.src][r.speedSequence], 30'000);
      ++responses;
    }
  }
  EXPECT_EQ(sent["198.19.0.5"].size(), 10u);
  EXPECT_EQ(sent["198.19.0.6"].size(), 10u);
  EXPECT_EQ(responses, 16);
}

TEST(GameTraffic, CaptureFileReadsBackWithLibpcap) {
  test::TempDir dir;
  traffic::SpeedTestOptions speed;
  speed.requests = 3;
  const traffic::Road road = traffic::SpeedTest(speed);
  const int64_t start = 1'700'000'000'250'000;
  struct Case {
    int linkType;
    int fileLinkType;  // as pcap_datalink reports it for the file
  };
  for (const Case c : {Case{kLinkEthernet, DLT_EN10MB}, Case{kLinkRawIp, DLT_RAW}}) {
    SCOPED_TRACE(c.linkType);
    const std::string path = dir.path() + "/speed" + std::to_string(c.linkType) + ".pcap";
    std::string error;
    ASSERT_TRUE(traffic::WriteCaptureFile(road, path, c.linkType, start, &error)) << error;

    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_t* file = pcap_open_offline(path.c_str(), errbuf);
    ASSERT_NE(file, nullptr) << errbuf;
    EXPECT_EQ(pcap_datalink(file), c.fileLinkType);
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    size_t n = 0;
    while (pcap_next_ex(file, &header, &data) == 1 && n < road.size()) {
      const int64_t at = start + road[n].atUs;
      EXPECT_EQ(header->ts.tv_sec, at / 1'000'000);
      EXPECT_EQ(header->ts.tv_usec, at % 1'000'000);
      const std::vector<uint8_t> frame(data, data + header->caplen);
      EXPECT_EQ(frame, traffic::FrameOf(road[n], c.linkType));
      EXPECT_EQ(DecodeBytes(pcap_datalink(file), frame).speedSequence, Decode(road[n]).speedSequence);
      ++n;
    }
    EXPECT_EQ(n, road.size());
    pcap_close(file);
  }
  std::string error;
  EXPECT_FALSE(traffic::WriteCaptureFile(road, dir.path() + "/missing/x.pcap", kLinkEthernet, start, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vantor
