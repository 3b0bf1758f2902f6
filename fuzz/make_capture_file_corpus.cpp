// Writes the capture file fuzz target's seeds: pcap and pcapng files of match roads, edge cases, damage.
//   make_capture_file_corpus FOLDER
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "match/classifier.h"
#include "seed_folder.h"
#include "support/capture_file.h"
#include "traffic/game_traffic.h"
#include "traffic/udp_frame.h"

namespace {

using vantor::test::TimedFrame;
using vantor::traffic::Road;
using Bytes = std::vector<uint8_t>;

constexpr int64_t kStartUs = 1'700'000'000'000'000;

std::string corpusFolder;
int filesWritten = 0;

std::string PathOf(const std::string& name) { return corpusFolder + "/" + name; }

std::vector<TimedFrame> FramesOf(const Road& road, int linkType) {
  std::vector<TimedFrame> frames;
  for (const auto& datagram : road) {
    vantor::traffic::FrameSpec spec;
    spec.linkType = 12;
    spec.src = datagram.from.address;
    spec.srcPort = datagram.from.port;
    spec.dst = datagram.to.address;
    spec.dstPort = datagram.to.port;
    spec.payload = datagram.payload;
    frames.push_back({kStartUs + datagram.atUs, vantor::test::WithLinkHeader(linkType, BuildUdpFrame(spec))});
  }
  return frames;
}

void Check(bool written, const std::string& name, const std::string& error) {
  if (!written) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
    std::exit(1);
  }
  ++filesWritten;
}

void SavePcap(const std::string& name, int linkType, const std::vector<TimedFrame>& frames) {
  std::string error;
  Check(vantor::test::WritePcapFile(PathOf(name), linkType, frames, &error), name, error);
}

void SavePcapng(const std::string& name, int linkType, const std::vector<TimedFrame>& frames, bool nanoseconds) {
  std::string error;
  Check(vantor::test::WritePcapngFile(PathOf(name), linkType, frames, &error, nanoseconds), name, error);
}

// A copy of a written file cut to length bytes, or with one byte changed.
void SaveChanged(const std::string& from, const std::string& name, size_t length, long changeAt = -1,
                 uint8_t value = 0) {
  std::string bytes = vantor::test::ReadWholeFile(PathOf(from));
  if (length < bytes.size()) bytes.resize(length);
  if (changeAt >= 0 && static_cast<size_t>(changeAt) < bytes.size()) bytes[static_cast<size_t>(changeAt)] = static_cast<char>(value);
  std::ofstream(PathOf(name), std::ios::binary) << bytes;
  ++filesWritten;
}

Road ShortPeerMatch() {
  vantor::traffic::PeerMatchOptions peer;
  peer.messages = 50;
  peer.firstSequence = 2970;
  peer.messageIntervalUs = 200000;
  peer.lossPercent = 10;
  return PeerMatch(peer);
}

Road ShortRelayedMatch() {
  vantor::traffic::RelayedMatchOptions relayed;
  relayed.groups = 28;
  relayed.lostPerGroup = 250;
  relayed.sampleIntervalMs = 300;
  return RelayedMatch(relayed);
}

Road ShortSpeedTest() {
  vantor::traffic::SpeedTestOptions speed;
  speed.servers = {"198.19.0.2", "198.19.0.3"};
  speed.requests = 4;
  speed.lossPercent = 25;
  return SpeedTest(speed);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantor::test;
  corpusFolder = vantor::fuzz::SeedFolder(argc, argv);
  const Road peer = ShortPeerMatch();
  const Road relayed = ShortRelayedMatch();
  const Road speed = ShortSpeedTest();
  SavePcap("peer_match_ethernet.pcap", kDltEthernet, FramesOf(peer, kDltEthernet));
  SavePcap("relayed_match_raw.pcap", kDltRaw, FramesOf(relayed, kDltRaw));
  SavePcap("speed_test_sll.pcap", kDltLinuxSll, FramesOf(speed, kDltLinuxSll));
  SavePcap("speed_test_sll2.pcap", kDltLinuxSll2, FramesOf(speed, kDltLinuxSll2));
  SavePcap("peer_match_null.pcap", kDltNull, FramesOf(peer, kDltNull));
  SavePcapng("relayed_match.pcapng", kDltEthernet, FramesOf(relayed, kDltEthernet), false);
  SavePcapng("peer_match_nanoseconds.pcapng", kDltEthernet, FramesOf(peer, kDltEthernet), true);
  SavePcap("empty.pcap", kDltEthernet, {});
  // Frames out of time order, and a gap of years between two frames.
  std::vector<TimedFrame> jumps = FramesOf(speed, kDltEthernet);
  if (jumps.size() > 3) {
    std::swap(jumps[1].us, jumps[2].us);
    jumps.back().us += 400LL * 86400 * 365 * 1'000'000;
  }
  SavePcap("times_out_of_order.pcap", kDltEthernet, jumps);
  // pcapng times beyond what the analysis takes: the largest 64-bit count, and the year 10000.
  std::vector<TimedFrame> farTimes = FramesOf(peer, kDltEthernet);
  if (farTimes.size() > 3) {
    farTimes[1].us = -1;
    farTimes[3].us = 253'402'300'800'000'000;
  }
  SavePcapng("times_beyond_year_9999.pcapng", kDltEthernet, farTimes, false);
  // Damage: cut in the file header, in a record header, inside a frame; a huge record length;
  // a link type the decoder does not know; an unknown magic number.
  SaveChanged("peer_match_ethernet.pcap", "cut_in_file_header.pcap", 10);
  SaveChanged("peer_match_ethernet.pcap", "cut_in_record_header.pcap", 24 + 8);
  SaveChanged("peer_match_ethernet.pcap", "cut_in_frame.pcap", 24 + 16 + 20);
  SaveChanged("peer_match_ethernet.pcap", "huge_record_length.pcap", 4096, 24 + 8 + 3, 0x7f);
  SaveChanged("peer_match_ethernet.pcap", "unknown_link_type.pcap", 4096, 20, 147);
  SaveChanged("peer_match_ethernet.pcap", "bad_magic.pcap", 4096, 0, 0x00);
  SaveChanged("relayed_match.pcapng", "pcapng_cut.pcapng", 300);
  std::printf("%d seed files written to %s\n", filesWritten, corpusFolder.c_str());
  return 0;
}
