// A capture file's records walked in place are libpcap's records: every kind of pcap file, every damage.
#include "capture/capture_records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/descriptors.h"
#include "support/capture_file.h"
#include "support/frames.h"
#include "support/record_comparison.h"

namespace vantor::test {
namespace {

using Record = PcapRecord;
using PcapFile = ClassicPcap;
constexpr uint32_t kMicroseconds = ClassicPcap::kMicroseconds;
constexpr uint32_t kNanoseconds = ClassicPcap::kNanoseconds;
constexpr uint32_t kModified = ClassicPcap::kModified;

Record Frame(std::vector<uint8_t> bytes, uint32_t fraction = 0) { return PcapRecord::Of(std::move(bytes), fraction); }

std::vector<uint8_t> GameFrame(size_t payload) {
  FrameSpec spec = UdpDatagram("198.18.7.1", 40000, "198.19.0.2", 30001, std::vector<uint8_t>(payload, 0x5a));
  return BuildUdpFrame(spec);
}

std::vector<Record> SomeFrames() { return {Frame(GameFrame(10), 1), Frame(GameFrame(100), 999'999), Frame(GameFrame(0))}; }

std::string Cut(std::string bytes, size_t less) {
  bytes.resize(bytes.size() - less);
  return bytes;
}

struct Case {
  const char* what;
  std::string bytes;
  bool walked;  // the monitor reads it itself
};

std::vector<Case> Cases() {
  PcapFile plain;
  plain.records = SomeFrames();
  PcapFile big = plain;
  big.bigEndian = true;
  PcapFile nano = plain;
  nano.magic = kNanoseconds;
  nano.records[0].fraction = 999'999'999;
  nano.records[1].fraction = 1'999;
  PcapFile bigNano = nano;
  bigNano.bigEndian = true;
  // Times libpcap reads as negative numbers from a file in this machine's byte order, as large ones from
  // a file in the other: the analysis skips frames of such times, and must see the same ones.
  PcapFile negative = nano;
  negative.records[0].seconds = 0xffffffff;
  negative.records[1].fraction = 0x80000000;
  negative.records[2].seconds = 0xa5530000;
  PcapFile bigNegative = negative;
  bigNegative.bigEndian = true;
  PcapFile bigNegativeMicro = bigNegative;
  bigNegativeMicro.magic = kMicroseconds;
  PcapFile small = plain;
  small.snapshot = 64;  // the 142-byte frame is handed out as its first 64 bytes
  PcapFile unlimited = plain;
  unlimited.snapshot = 0;  // libpcap takes its largest
  PcapFile lengths = plain;
  lengths.records[2].length = 7;  // a wire length below the captured one is handed out as it is
  PcapFile longest = plain;
  longest.snapshot = 262144;
  longest.records.push_back(Frame(std::vector<uint8_t>(262144, 0x11)));
  longest.records.push_back(Frame(GameFrame(3)));
  PcapFile tooLong = plain;
  tooLong.snapshot = 1'000'000;
  tooLong.records.insert(tooLong.records.begin() + 1, Frame(std::vector<uint8_t>(262145, 0x22)));
  PcapFile beyondSnapshot = tooLong;
  beyondSnapshot.snapshot = 200'000;
  PcapFile claimsTooMuch = plain;
  claimsTooMuch.records[1].captured = 0x7f000000;
  PcapFile cutLong = small;  // a record longer than the snapshot length, cut before or after that length
  PcapFile many = plain;     // records across many blocks, block ends falling inside headers and frames
  many.records.clear();
  for (int i = 0; i < 9000; ++i) many.records.push_back(Frame(GameFrame(static_cast<size_t>(i % 1400)), i * 7));
  PcapFile empty = plain;
  empty.records.clear();
  PcapFile older = plain;
  older.minor = 3;
  PcapFile modified = plain;
  modified.magic = kModified;
  PcapFile fcs = plain;
  fcs.linkType = kDltEthernet | 0x04000000 | (4u << 28);
  PcapFile cooked = plain;
  cooked.linkType = kDltLinuxSll;
  for (Record& record : cooked.records) record = Frame(WithLinkHeader(kDltLinuxSll, record.bytes));
  PcapFile swappedCooked = cooked;
  swappedCooked.bigEndian = true;
  PcapFile rawIp = plain;
  rawIp.linkType = 101;
  // D-Bus records may be 128 MiB long: a link type the analysis refuses, libpcap's to read.
  PcapFile dbus = tooLong;
  dbus.linkType = 231;
  return {
      {"little-endian, microseconds", plain.Bytes(), true},
      {"big-endian, microseconds", big.Bytes(), true},
      {"little-endian, nanoseconds", nano.Bytes(), true},
      {"big-endian, nanoseconds", bigNano.Bytes(), true},
      {"times that read as negative numbers", negative.Bytes(), true},
      {"the same times in the other byte order", bigNegative.Bytes(), true},
      {"the same times as microseconds in the other byte order", bigNegativeMicro.Bytes(), true},
      {"snapshot length below a record's", small.Bytes(), true},
      {"snapshot length 0", unlimited.Bytes(), true},
      {"wire length below the captured length", lengths.Bytes(), true},
      {"the longest record there may be", longest.Bytes(), true},
      {"a record longer than libpcap takes", tooLong.Bytes(), true},
      {"a record longer than libpcap takes and the snapshot", beyondSnapshot.Bytes(), true},
      {"a record header claiming two gigabytes", claimsTooMuch.Bytes(), true},
      {"cut in a record header", Cut(plain.Bytes(), 142 + 16 + 42 + 5), true},
      {"cut inside a frame", Cut(plain.Bytes(), 10), true},
      {"cut at a record's end", Cut(plain.Bytes(), 42 + 16), true},
      {"long record cut before the snapshot length", Cut(cutLong.Bytes(), 42 + 16 + 142 - 30), true},
      {"long record cut after the snapshot length", Cut(cutLong.Bytes(), 42 + 16 + 10), true},
      {"many records over many blocks", many.Bytes(), true},
      {"many records, cut", Cut(many.Bytes(), 1000), true},
      {"no record", empty.Bytes(), true},
      {"raw IP", rawIp.Bytes(), true},
      {"Linux cooked", cooked.Bytes(), true},
      // libpcap reads these itself: it rewrites byte-swapped cooked records, and reads the older and the
      // modified formats in ways of their own.
      {"Linux cooked, byte-swapped", swappedCooked.Bytes(), false},
      {"D-Bus", dbus.Bytes(), false},
      {"version 2.3", older.Bytes(), false},
      {"the modified format", modified.Bytes(), false},
      {"FCS bits beside the link type", fcs.Bytes(), false},
      {"cut in the file header", plain.Bytes().substr(0, 10), false},
      {"not a capture file", std::string("words, not a capture, and more words than a header has"), false},
  };
}

TEST(CaptureRecordsTest, TheWalkHandsOutLibpcapsRecordsAndEndsAsLibpcapDoes) {
  TempDir dir;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const std::string path = FileIn(dir, "records.pcap");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    const RecordComparison comparison = CompareWithLibpcap(path);
    EXPECT_EQ(comparison.difference, "");
    EXPECT_EQ(comparison.walked, c.walked);
    // Small reads: every record straddles reads somewhere (a byte at a time in the small files).
    for (const size_t mostPerRead : {c.bytes.size() < 20'000 ? size_t{1} : size_t{4093}, size_t{61}})
      EXPECT_EQ(CompareWithLibpcap(path, mostPerRead).difference, "") << mostPerRead << " bytes a read";
  }
}

// Files libpcap writes, and pcapng: the walk takes the first, libpcap reads the second.
TEST(CaptureRecordsTest, FilesOfTheCaptureLibraryAndPcapng) {
  TempDir dir;
  std::vector<TimedFrame> frames;
  for (int i = 0; i < 50; ++i) frames.push_back({1'700'000'000'000'000 + i * 20'000, GameFrame(static_cast<size_t>(i))});
  std::string error;
  ASSERT_TRUE(WritePcapFile(FileIn(dir, "a.pcap"), kDltEthernet, frames, &error)) << error;
  ASSERT_TRUE(WritePcapngFile(FileIn(dir, "a.pcapng"), kDltEthernet, frames, &error)) << error;
  const RecordComparison pcap = CompareWithLibpcap(FileIn(dir, "a.pcap"));
  EXPECT_EQ(pcap.difference, "");
  EXPECT_TRUE(pcap.walked);
  EXPECT_EQ(pcap.records, 50u);
  const RecordComparison pcapng = CompareWithLibpcap(FileIn(dir, "a.pcapng"));
  EXPECT_EQ(pcapng.difference, "");
  EXPECT_FALSE(pcapng.walked);
  EXPECT_EQ(pcapng.records, 50u);
}

// The walk starts where the file is open, reads it once per pass from there, and the next pass reads it
// again from its start.
TEST(CaptureRecordsTest, EachOpenReadsTheFileFromItsStart) {
  TempDir dir;
  PcapFile file;
  file.records = SomeFrames();
  std::ofstream(FileIn(dir, "a.pcap"), std::ios::binary) << file.Bytes();
  const int fd = platform::OpenForReading(FileIn(dir, "a.pcap"));
  ASSERT_GE(fd, 0);
  CaptureRecords records;
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    std::string error;
    ASSERT_TRUE(records.Open(fd, &error)) << error;
    EXPECT_TRUE(records.WalkedInPlace());
    EXPECT_EQ(pcap_datalink(records.Capture()), kDltEthernet);
    pcap_pkthdr* header = nullptr;
    const u_char* frame = nullptr;
    int count = 0;
    while (records.Next(&header, &frame) == 1) ++count;
    EXPECT_EQ(count, 3) << "pass " << pass;
    EXPECT_EQ(records.Next(&header, &frame), PCAP_ERROR_BREAK);
  }
  records.Close();
  close(fd);
}

#ifndef _WIN32
// A pipe can be read once only and has no size: libpcap reads it.
TEST(CaptureRecordsTest, APipeIsLibpcapsToRead) {
  PcapFile file;
  file.records = SomeFrames();
  const std::string bytes = file.Bytes();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(ends[1]);
  CaptureRecords records;
  std::string error;
  ASSERT_TRUE(records.Open(ends[0], &error)) << error;
  EXPECT_FALSE(records.WalkedInPlace());
  pcap_pkthdr* header = nullptr;
  const u_char* frame = nullptr;
  int count = 0;
  while (records.Next(&header, &frame) == 1) ++count;
  EXPECT_EQ(count, 3);
  records.Close();
  close(ends[0]);
}
#endif

}  // namespace
}  // namespace vantor::test
