// Writes the capture records fuzz target's seeds: the tests' kinds of pcap file (both byte orders, both time
// resolutions, odd headers, every link type, mirrored frames), the golden capture's start, and cut and
// damaged copies of them. The capture file target's seeds are the records target's too (scripts/fuzz.sh).
//   make_capture_records_corpus FOLDER
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "seed_folder.h"
#include "support/capture_file.h"
#include "traffic/udp_frame.h"

namespace {

using vantor::test::ClassicPcap;
using vantor::test::PcapRecord;
using Bytes = std::vector<uint8_t>;

std::string corpusFolder;
int filesWritten = 0;

void Save(const std::string& name, const std::string& bytes) {
  std::ofstream(corpusFolder + "/" + name, std::ios::binary) << bytes;
  ++filesWritten;
}

Bytes Datagram(size_t payload, const char* src = "198.18.7.1", const char* dst = "198.19.0.2") {
  vantor::traffic::FrameSpec spec;
  spec.src = src;
  spec.dst = dst;
  spec.srcPort = 40000;
  spec.dstPort = 30001;
  spec.payload.assign(payload, 0x5a);
  if (payload > 0) spec.payload[0] = 0xf1, spec.payload[payload > 1 ? 1 : 0] = 0x88;
  return BuildUdpFrame(spec);
}

// A few frames of the kinds a capture holds: plain, tagged, PPPoE, a TZSP copy, IPv6.
std::vector<PcapRecord> MixedFrames() {
  using namespace vantor::traffic;
  vantor::traffic::FrameSpec outer;
  outer.src = "198.19.0.9";
  outer.dst = "198.18.7.20";
  return {PcapRecord::Of(Datagram(20), 1), PcapRecord::Of(WithVlanTags(Datagram(9), {{0x8100, 10}}), 500'000),
          PcapRecord::Of(InPppoeSession(Datagram(30)), 999'999), PcapRecord::Of(InTzsp(Datagram(12), outer), 7),
          PcapRecord::Of(Datagram(16, "fd00:18::1", "fd00:19::2"), 123)};
}

// The start of a file that holds its first `records` records whole.
std::string FirstRecords(const std::string& file, size_t records) {
  size_t at = 24;
  for (size_t i = 0; i < records && at + 16 <= file.size(); ++i) {
    const uint32_t captured = static_cast<uint8_t>(file[at + 8]) | static_cast<uint8_t>(file[at + 9]) << 8 |
                              static_cast<uint8_t>(file[at + 10]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(file[at + 11])) << 24;
    at += 16 + captured;
  }
  return file.substr(0, at < file.size() ? at : file.size());
}

// Cut copies (in the file header, in the first record header, inside a frame, one byte short) and copies
// with a record header that claims too much.
void SaveDamaged(const std::string& name, const std::string& file, bool bigEndian) {
  for (const size_t cut : {size_t{10}, size_t{24 + 5}, size_t{24 + 16 + 20}, file.size() - 1, file.size() - 17})
    if (cut < file.size()) Save(name + "_cut_" + std::to_string(cut) + ".pcap", file.substr(0, cut));
  for (const uint32_t captured : {uint32_t{0x7fffffff}, uint32_t{262145}, uint32_t{65536}}) {
    std::string damaged = file;
    for (int i = 0; i < 4; ++i)
      damaged[24 + 8 + static_cast<size_t>(i)] = static_cast<char>(captured >> (8 * (bigEndian ? 3 - i : i)));
    Save(name + "_claims_" + std::to_string(captured) + ".pcap", damaged);
  }
}

}  // namespace

int main(int argc, char** argv) {
  corpusFolder = vantor::fuzz::SeedFolder(argc, argv);
  ClassicPcap plain;
  plain.records = MixedFrames();
  const struct {
    const char* name;
    bool bigEndian;
    uint32_t magic;
  } orders[] = {{"little_micro", false, ClassicPcap::kMicroseconds},
                {"big_micro", true, ClassicPcap::kMicroseconds},
                {"little_nano", false, ClassicPcap::kNanoseconds},
                {"big_nano", true, ClassicPcap::kNanoseconds}};
  for (const auto& order : orders) {
    ClassicPcap file = plain;
    file.bigEndian = order.bigEndian;
    file.magic = order.magic;
    if (order.magic == ClassicPcap::kNanoseconds)
      for (PcapRecord& record : file.records) record.fraction = record.fraction * 1000 + 999;
    Save(std::string(order.name) + ".pcap", file.Bytes());
    SaveDamaged(order.name, file.Bytes(), order.bigEndian);
  }
  // Headers libpcap reads in ways of its own, and a snapshot length below, at and beyond the records'.
  ClassicPcap odd = plain;
  odd.minor = 3;
  Save("version_2_3.pcap", odd.Bytes());
  odd = plain;
  odd.magic = ClassicPcap::kModified;
  Save("modified.pcap", odd.Bytes());
  odd = plain;
  odd.linkType |= 0x04000000 | (4u << 28);
  Save("fcs_bits.pcap", odd.Bytes());
  for (const uint32_t snapshot : {uint32_t{0}, uint32_t{40}, uint32_t{262144}, uint32_t{1'000'000}}) {
    odd = plain;
    odd.snapshot = snapshot;
    if (snapshot == 1'000'000) odd.records.insert(odd.records.begin() + 1, PcapRecord::Of(Bytes(262145, 0x22)));
    Save("snapshot_" + std::to_string(snapshot) + ".pcap", odd.Bytes());
  }
  // Every link type the decoder reads, as its frames are in a file, in both byte orders.
  const struct {
    const char* name;
    uint32_t linkType;
    int frameLink;  // the link header WithLinkHeader puts in front
  } links[] = {{"raw", 101, vantor::test::kDltRaw},          {"raw_12", 12, vantor::test::kDltRaw},
               {"raw_openbsd", 14, vantor::test::kDltRaw},   {"ipv4", 228, vantor::test::kDltRaw},
               {"sll", 113, vantor::test::kDltLinuxSll},     {"sll2", 276, vantor::test::kDltLinuxSll2},
               {"null", 0, vantor::test::kDltNull}};
  for (const auto& link : links) {
    for (const bool bigEndian : {false, true}) {
      ClassicPcap file;
      file.linkType = link.linkType;
      file.bigEndian = bigEndian;
      for (const size_t payload : {size_t{4}, size_t{40}}) {
        const Bytes ethernet = Datagram(payload);
        const Bytes packet(ethernet.begin() + 14, ethernet.end());
        file.records.push_back(PcapRecord::Of(vantor::test::WithLinkHeader(link.frameLink, packet)));
      }
      Save(std::string(link.name) + (bigEndian ? "_big" : "_little") + ".pcap", file.Bytes());
    }
  }
  // The golden capture's first records, whole and cut inside a record.
  std::ifstream golden(VANTOR_GOLDEN_CAPTURE, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
  if (whole.size() < 24) {
    std::fprintf(stderr, "cannot read %s\n", VANTOR_GOLDEN_CAPTURE);
    return 1;
  }
  const std::string head = FirstRecords(whole, 40);
  Save("golden_first_records.pcap", head);
  Save("golden_cut.pcap", head.substr(0, head.size() - 30));
  std::printf("%d seed files written to %s\n", filesWritten, corpusFolder.c_str());
  return 0;
}
