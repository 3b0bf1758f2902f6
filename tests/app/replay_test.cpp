// Capture file analysis, run as the player runs it: the built program with -r in a folder of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/spreadsheet_file.h"
#include "app/local_inference.h"
#include "capture/capture.h"
#include "match/classifier.h"
#include "match/match_tracker.h"
#include "net/local_addresses.h"
#include "support/capture_file.h"
#include "support/frames.h"
#include "support/program_run.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

constexpr const char* kLocal = "198.18.7.1";
constexpr const char* kServer = "198.19.0.2";
constexpr const char* kOpponent = "198.19.0.3";
constexpr int64_t kStartUs = 1'700'000'000'000'000;

using traffic::Endpoint;
using traffic::PairingMessage;
using traffic::RelayedMatchMessage;
using traffic::RequestMessage;

// Game traffic from the traffic tool's roads, as frames of one link type at capture times.
class CaptureBuilder {
 public:
  // Ethernet frames get the VLAN tags (outermost first) that a mirrored switch port keeps, after the
  // wrapping a router gives them (PPPoE, TZSP), if any.
  using Wrapping = std::vector<uint8_t> (*)(const std::vector<uint8_t>&);
  explicit CaptureBuilder(int linkType = kDltEthernet, std::vector<VlanTag> tags = {}, Wrapping wrap = nullptr)
      : linkType_(linkType), tags_(std::move(tags)), wrap_(wrap) {}

  void Add(int64_t offsetUs, const Endpoint& from, const Endpoint& to, std::vector<uint8_t> payload) {
    FrameSpec spec;
    spec.linkType = kDltRaw;
    spec.src = from.address;
    spec.srcPort = from.port;
    spec.dst = to.address;
    spec.dstPort = to.port;
    spec.payload = std::move(payload);
    std::vector<uint8_t> frame = WithLinkHeader(linkType_, BuildUdpFrame(spec));
    if (wrap_ != nullptr) frame = wrap_(frame);
    if (!tags_.empty()) frame = WithVlanTags(std::move(frame), tags_);
    frames_.push_back({kStartUs + offsetUs, std::move(frame)});
  }

  // Adds the road offsetUs after the capture's start; returns the time of its last datagram.
  int64_t AddRoad(const traffic::Road& road, int64_t offsetUs) {
    int64_t last = offsetUs;
    for (const traffic::TimedDatagram& d : road) {
      Add(offsetUs + d.atUs, d.from, d.to, d.payload);
      last = offsetUs + d.atUs;
    }
    return last;
  }

  // A relayed match of `groups` groups with 26 of every group's 256 messages lost.
  int64_t RelayedMatch(int64_t atUs, int groups) {
    traffic::RelayedMatchOptions options;
    options.local = {kLocal, 40000};
    options.server = {kServer, 30001};
    options.groups = groups;
    options.lostPerGroup = 26;
    return AddRoad(traffic::RelayedMatch(options), atUs);
  }

  // A peer-to-peer match at 40 ms that lasts long enough to be logged.
  int64_t PeerMatch(int64_t atUs) {
    traffic::PeerMatchOptions options;
    options.local = {kLocal, 40000};
    options.opponent = {kOpponent, 40001};
    options.messages = 3100;
    return AddRoad(traffic::PeerMatch(options), atUs);
  }

  // Puts a copy of frame `index` in front of it, at capture time us (absolute, microseconds).
  void InsertCopyAt(size_t index, int64_t us) {
    frames_.insert(frames_.begin() + static_cast<std::ptrdiff_t>(index), TimedFrame{us, frames_[index].bytes});
  }

  void WritePcap(const std::string& path) const {
    std::string error;
    ASSERT_TRUE(WritePcapFile(path, linkType_, frames_, &error)) << error;
  }
  // The frames as a classic pcap file of microsecond times, to write in its other forms.
  ClassicPcap Classic() const {
    ClassicPcap file;
    file.linkType = static_cast<uint32_t>(linkType_);
    for (const TimedFrame& frame : frames_) {
      file.records.push_back(PcapRecord::Of(frame.bytes, static_cast<uint32_t>(frame.us % 1'000'000)));
      file.records.back().seconds = static_cast<uint32_t>(frame.us / 1'000'000);
    }
    return file;
  }
  void WritePcapng(const std::string& path, bool nanoseconds = false) const {
    std::string error;
    ASSERT_TRUE(WritePcapngFile(path, linkType_, frames_, &error, nanoseconds)) << error;
  }

 private:
  int linkType_;
  std::vector<VlanTag> tags_;
  Wrapping wrap_;
  std::vector<TimedFrame> frames_;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Everything between the two lines that name the file.
std::string Analysis(const std::string& out) {
  const size_t from = out.find("/////");
  return out.substr(from, out.find("End of capture") - from);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

TEST(ReplayTest, RelayedAndPeerMatchesGiveTheirReportsAndLogLines) {
  TempDir dir;
  CaptureBuilder capture;
  const int64_t relayedEnd = capture.RelayedMatch(0, 30);
  capture.PeerMatch(relayedEnd + 20'000'000);
  capture.WritePcap(FileIn(dir, "two.pcap"));

  const ProgramRun run = RunMonitorProgram({"-r", "two.pcap"}, dir.path());
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0) << run.err;
  // Standard error holds the findings alone: every frame of the file is the game's.
  EXPECT_EQ(run.err, "Analysed two.pcap: 10211 frames read, 10211 game datagrams, 2 matches found, 2 logged, "
                     "0 not logged\n");
  const std::string& out = run.out;
  EXPECT_NE(out.find("Local addresses inferred from the capture: 198.18.7.1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Opponent: 198.19.0.2:30001 Local 198.18.7.1:40000"), std::string::npos) << out;
  EXPECT_NE(out.find("This match is forwarded by server"), std::string::npos);
  EXPECT_NE(out.find("*****Confirming*****"), std::string::npos);
  // No probe measures the server in a recording: the loss lines come without waiting for a latency.
  EXPECT_NE(out.find("198.19.0.2\x1b[0m, \x1b[;;1m -1\x1b[0mms, Lose:\x1b[;;1m9.4%\x1b[0m 24/256 "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("This is a "), std::string::npos);
  EXPECT_NE(out.find("Latency "), std::string::npos);
  EXPECT_EQ(Count(out, "\tMatch ends\n"), 2u) << out;
  EXPECT_NE(out.find("End of capture (two.pcap) /////\n"), std::string::npos);

  const std::vector<std::string> log = Lines(ReadWholeFile(FileIn(dir, "matchlog.csv")));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].rfind(std::string(platform::kNewSpreadsheetFileStart) + "time,mode,ID,", 0), 0u);
  // Times follow the capture (TZ is UTC for the program): 5+ s after each match's last message.
  EXPECT_EQ(log[1].rfind("2023/11/14 22:13:", 0), 0u) << log[1];
  EXPECT_NE(log[1].find(",forwarded by server,ID,400,"), std::string::npos) << log[1];
  EXPECT_NE(log[1].find(",198.19.0.2,0,0,2 bar,-1 ms,"), std::string::npos) << log[1];
  EXPECT_NE(log[2].find(",peer-peer match,ID,400,"), std::string::npos) << log[2];
  EXPECT_NE(log[2].find(",198.19.0.3,0,0,"), std::string::npos) << log[2];
  EXPECT_NE(log[2].find(",40 ms,"), std::string::npos) << log[2];

  // The same file gives the same text again.
  unlink(FileIn(dir, "matchlog.csv").c_str());
  const ProgramRun again = RunMonitorProgram({"-r", "two.pcap"}, dir.path());
  EXPECT_EQ(again.out, run.out);
  EXPECT_EQ(Lines(ReadWholeFile(FileIn(dir, "matchlog.csv"))), log);
}

TEST(ReplayTest, EveryLinkTypeAndBothFileFormats) {
  struct Case {
    int linkType;
    bool pcapng;
  };
  const Case cases[] = {{kDltEthernet, false}, {kDltRaw, false},   {kDltLinuxSll, false}, {kDltLinuxSll2, false},
                        {kDltNull, false},     {kDltIPv4, false},  {kDltEthernet, true},  {kDltRaw, true},
                        {kDltLinuxSll2, true}, {kDltIPv4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "link type " << c.linkType << (c.pcapng ? " pcapng" : " pcap"));
    TempDir dir;
    CaptureBuilder capture(c.linkType);
    capture.RelayedMatch(0, 4);
    if (c.pcapng)
      capture.WritePcapng(FileIn(dir, "link.cap"));
    else
      capture.WritePcap(FileIn(dir, "link.cap"));
    const ProgramRun run = RunMonitorProgram({"-r", "link.cap"}, dir.path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Local addresses inferred from the capture: 198.18.7.1\n"), std::string::npos);
    EXPECT_NE(run.out.find("This match is forwarded by server"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Lose:\x1b[;;1m9.4%"), std::string::npos) << run.out;
  }
}

// Captures of mirrors: a switch port that keeps the VLAN tags; a router's line to the provider, its PPPoE
// session frames untagged or behind a tag; a router's TZSP copies of the frames. They give the report of
// the plain capture; a TZSP datagram's own sender is never taken for a local address.
TEST(ReplayTest, MirroredCapturesGiveTheReportOfThePlainOne) {
  TempDir dir;
  const auto analyse = [&dir](const std::string& name, CaptureBuilder capture, std::string* log) {
    const int64_t relayedEnd = capture.RelayedMatch(0, 30);
    capture.PeerMatch(relayedEnd + 20'000'000);
    capture.WritePcap(FileIn(dir, name));
    unlink(FileIn(dir, "matchlog.csv").c_str());
    const ProgramRun run = RunMonitorProgram({"-r", name}, dir.path());
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Local addresses inferred from the capture: 198.18.7.1\n"), std::string::npos) << name;
    *log = ReadWholeFile(FileIn(dir, "matchlog.csv"));
    return Analysis(run.out);
  };
  std::string plainLog;
  const std::string plain = analyse("plain.pcap", CaptureBuilder(), &plainLog);
  ASSERT_EQ(Count(plain, "\tMatch ends\n"), 2u) << plain;
  const auto pppoe = [](const std::vector<uint8_t>& frame) { return InPppoeSession(frame); };
  const auto tzsp = [](const std::vector<uint8_t>& frame) {
    return InTzsp(frame, UdpDatagram("198.19.0.9", 39001, "198.18.7.20", 0, {}), {10, 1, 0xc4});
  };
  const struct {
    const char* file;
    CaptureBuilder builder;
  } cases[] = {{"802.1q.pcap", CaptureBuilder(kDltEthernet, {{0x8100, 10}})},
               {"802.1ad.pcap", CaptureBuilder(kDltEthernet, {{0x88a8, 20}, {0x8100, 10}})},
               {"9100.pcap", CaptureBuilder(kDltEthernet, {{0x9100, 20}, {0x8100, 0x4000 | 10}})},
               {"pppoe.pcap", CaptureBuilder(kDltEthernet, {}, pppoe)},
               {"pppoe-vlan.pcap", CaptureBuilder(kDltEthernet, {{0x8100, 7}}, pppoe)},
               {"tzsp.pcap", CaptureBuilder(kDltEthernet, {}, tzsp)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string log;
    EXPECT_EQ(analyse(c.file, c.builder, &log), plain);
    EXPECT_EQ(log, plainLog);
  }
}

// The same capture in either byte order, with microsecond or nanosecond times, as pcap or pcapng: the
// walk of the pcap files and libpcap's reading of the others give the same report.
TEST(ReplayTest, TheReportIsTheSameInEveryFormOfTheFile) {
  TempDir dir;
  CaptureBuilder capture;
  const int64_t relayedEnd = capture.RelayedMatch(0, 30);
  capture.PeerMatch(relayedEnd + 20'000'000);
  capture.WritePcap(FileIn(dir, "little.pcap"));
  capture.WritePcapng(FileIn(dir, "nano.pcapng"), true);
  const auto write = [&capture, &dir](const std::string& name, bool bigEndian, bool nanoseconds) {
    ClassicPcap file = capture.Classic();
    file.bigEndian = bigEndian;
    if (nanoseconds) {
      file.magic = ClassicPcap::kNanoseconds;
      for (PcapRecord& record : file.records) record.fraction = record.fraction * 1000 + 999;
    }
    std::ofstream(FileIn(dir, name), std::ios::binary) << file.Bytes();
  };
  write("big.pcap", true, false);
  write("nano.pcap", false, true);
  write("big-nano.pcap", true, true);
  std::string firstOut;
  std::string firstLog;
  for (const char* file : {"little.pcap", "big.pcap", "nano.pcap", "big-nano.pcap", "nano.pcapng"}) {
    SCOPED_TRACE(file);
    unlink(FileIn(dir, "matchlog.csv").c_str());
    const ProgramRun run = RunMonitorProgram({"-r", file}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    if (firstOut.empty()) {
      firstOut = Analysis(run.out);
      firstLog = ReadWholeFile(FileIn(dir, "matchlog.csv"));
      ASSERT_EQ(Count(firstOut, "\tMatch ends\n"), 2u) << firstOut;
    }
    EXPECT_EQ(Analysis(run.out), firstOut);
    EXPECT_EQ(ReadWholeFile(FileIn(dir, "matchlog.csv")), firstLog);
  }
}

TEST(ReplayTest, NanosecondTimesReadAsMicroseconds) {
  TempDir dir;
  CaptureBuilder capture;
  const int64_t relayedEnd = capture.RelayedMatch(0, 30);
  capture.PeerMatch(relayedEnd + 20'000'000);
  capture.WritePcap(FileIn(dir, "micro.pcap"));
  capture.WritePcapng(FileIn(dir, "nano.pcapng"), true);
  const ProgramRun micro = RunMonitorProgram({"-r", "micro.pcap"}, dir.path());
  const std::string microLog = ReadWholeFile(FileIn(dir, "matchlog.csv"));
  unlink(FileIn(dir, "matchlog.csv").c_str());
  const ProgramRun nano = RunMonitorProgram({"-r", "nano.pcapng"}, dir.path());
  ASSERT_EQ(micro.status, 0);
  ASSERT_EQ(nano.status, 0);
  EXPECT_EQ(Analysis(nano.out), Analysis(micro.out));
  EXPECT_EQ(ReadWholeFile(FileIn(dir, "matchlog.csv")), microLog);
}

TEST(ReplayTest, FramesWithImpossibleTimesAreSkipped) {
  TempDir dir;
  CaptureBuilder clean;
  clean.RelayedMatch(0, 30);
  clean.WritePcapng(FileIn(dir, "clean.pcapng"));
  CaptureBuilder damaged = clean;
  // A pcapng time is any 64-bit count: -1 here is the largest one (about 584,000 years after 1970).
  damaged.InsertCopyAt(2000, -1);
  damaged.InsertCopyAt(10, 253'402'300'800'000'000);  // the first second of year 10000
  damaged.InsertCopyAt(0, -1);                          // before the first good frame
  damaged.WritePcapng(FileIn(dir, "damaged.pcapng"));

  const ProgramRun good = RunMonitorProgram({"-r", "clean.pcapng"}, dir.path());
  const std::string goodLog = ReadWholeFile(FileIn(dir, "matchlog.csv"));
  unlink(FileIn(dir, "matchlog.csv").c_str());
  const ProgramRun run = RunMonitorProgram({"-r", "damaged.pcapng"}, dir.path());
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("Frames of damaged.pcapng skipped for a capture time outside the years 1970 to 9999: 3\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Analysis(run.out), Analysis(good.out));
  EXPECT_EQ(ReadWholeFile(FileIn(dir, "matchlog.csv")), goodLog);
}

TEST(ReplayTest, RawIpUnderOpenBsdsNumberIsReadToo) {
  TempDir dir;
  CaptureBuilder capture(kDltRaw);
  capture.RelayedMatch(0, 4);
  capture.WritePcap(FileIn(dir, "obsd.pcap"));
  // The file header's link type field (bytes 20..23, in the writer's byte order) becomes 14.
  std::string bytes = ReadWholeFile(FileIn(dir, "obsd.pcap"));
  ASSERT_EQ(bytes[20], 101);
  bytes[20] = 14;
  FILE* file = std::fopen(FileIn(dir, "obsd.pcap").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);

  const ProgramRun run = RunMonitorProgram({"-r", "obsd.pcap"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Lose:\x1b[;;1m9.4%"), std::string::npos) << run.out;
}

TEST(ReplayTest, IPv6TrafficIsAnalysedToo) {
  TempDir dir;
  CaptureBuilder capture(kDltLinuxSll);
  capture.Add(0, {"fd00:18::1", 40000}, {"fd00:19::2", 30001}, PairingMessage());
  capture.WritePcap(FileIn(dir, "v6.pcap"));
  const ProgramRun run = RunMonitorProgram({"-r", "v6.pcap"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("inferred from the capture: fd00:18::1\n"), std::string::npos) << run.out;
}

TEST(ReplayTest, GivenLocalAddressesReplaceInference) {
  TempDir dir;
  CaptureBuilder capture;
  capture.RelayedMatch(0, 3);
  capture.WritePcap(FileIn(dir, "a.pcap"));

  const ProgramRun given = RunMonitorProgram({"--local", "198.18.7.1", "-r", "a.pcap"}, dir.path());
  EXPECT_EQ(given.status, 0);
  EXPECT_EQ(given.out.find("inferred"), std::string::npos);
  EXPECT_NE(given.out.find("This match is forwarded by server"), std::string::npos);

  // With the server named as the local machine, the pairing message is not the player's: the match
  // is only found from the server's messages, without the pairing.
  const ProgramRun wrong = RunMonitorProgram({"--local", "198.19.0.2", "-r", "a.pcap"}, dir.path());
  EXPECT_EQ(wrong.status, 0);
  EXPECT_EQ(wrong.out.find("*****Confirming*****"), std::string::npos) << wrong.out;
}

TEST(ReplayTest, NoLocalAddressInTheFileIsSaid) {
  TempDir dir;
  CaptureBuilder capture;
  capture.Add(0, {kServer, 30001}, {kLocal, 40000}, RelayedMatchMessage(1));
  capture.WritePcap(FileIn(dir, "a.pcap"));
  const ProgramRun run = RunMonitorProgram({"-r", "a.pcap"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("No local address found in a.pcap"), std::string::npos) << run.err;
}

TEST(ReplayTest, CutFileIsAnalysedUpToTheCut) {
  TempDir dir;
  CaptureBuilder capture;
  capture.RelayedMatch(0, 30);
  capture.WritePcap(FileIn(dir, "cut.pcap"));
  const std::string whole = ReadWholeFile(FileIn(dir, "cut.pcap"));
  ASSERT_EQ(truncate(FileIn(dir, "cut.pcap").c_str(), static_cast<off_t>(whole.size() - 20)), 0);

  const ProgramRun run = RunMonitorProgram({"-r", "cut.pcap"}, dir.path());
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("The capture file cut.pcap is cut short"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("\tMatch ends\n"), std::string::npos) << run.out;
}

TEST(ReplayTest, FilesThatCannotBeReadEndWithStatusTwo) {
  TempDir dir;
  {
    FILE* text = std::fopen(FileIn(dir, "notes.txt").c_str(), "w");
    ASSERT_NE(text, nullptr);
    std::fputs("not a capture at all, just some words in a file\n", text);
    std::fclose(text);
  }
  CaptureBuilder wifi(105);  // 802.11: not a link type the decoder knows
  wifi.Add(0, {kLocal, 40000}, {kServer, 30001}, PairingMessage());
  wifi.WritePcap(FileIn(dir, "wifi.pcap"));

  struct Case {
    const char* file;
    const char* says;
  };
  for (const Case& c : {Case{"notes.txt", "Cannot read the capture file notes.txt: "},
                        Case{"missing.pcap", "Cannot read the capture file missing.pcap: "},
                        Case{"wifi.pcap", "link type 105 (IEEE802_11) is not supported"}}) {
    const ProgramRun run = RunMonitorProgram({"-r", c.file}, dir.path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 2) << c.file;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(LocalAddressInferenceTest, OnlyTheSendersOfTheLocalMachinesMessagesCount) {
  struct Case {
    const char* src;
    uint16_t srcPort;
    uint16_t dstPort;
    std::vector<uint8_t> payload;
    bool local;
  };
  const Case cases[] = {
      {"10.0.0.1", 40000, 40001, RequestMessage(kMsgRequestReplace, 1), true},
      {"10.0.0.2", 40000, 40001, RequestMessage(kMsgRequestKeep, 1), true},
      {"10.0.0.3", 40000, 30001, PairingMessage(), true},
      {"10.0.0.4", 40002, 5521, {1, 0}, true},
      {"10.0.0.5", 5521, 40002, {1, 0}, false},  // the speed-test server's answer
      {"10.0.0.6", 40001, 40000, RequestMessage(kMsgPeerStart, 1), false},
      {"10.0.0.7", 30001, 40000, RelayedMatchMessage(1), false},
      {"10.0.0.8", 40000, 40001, {0x08}, false},  // too short to carry a type
      {"10.0.0.1", 40000, 40001, RequestMessage(kMsgRequestReplace, 2), true},  // seen before: listed once
  };
  LocalAddressInference inference;
  for (const Case& c : cases) {
    Datagram datagram{};
    datagram.src = Address::FromText(c.src);
    datagram.dst = Address::FromText("10.9.9.9");
    datagram.srcPort = c.srcPort;
    datagram.dstPort = c.dstPort;
    datagram.payload = c.payload.data();
    datagram.payloadLength = static_cast<int32_t>(c.payload.size());
    datagram.udpLength = datagram.payloadLength + 8;
    inference.Note(datagram);
  }
  EXPECT_EQ(inference.Addresses(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}));
}

Datagram PairingFrom(const std::string& src) {
  static const std::vector<uint8_t> payload = PairingMessage();
  Datagram datagram{};
  datagram.src = Address::FromText(src.c_str());
  datagram.dst = Address::FromText(kServer);
  datagram.srcPort = 40000;
  datagram.dstPort = 30001;
  datagram.payload = payload.data();
  datagram.payloadLength = static_cast<int32_t>(payload.size());
  datagram.udpLength = datagram.payloadLength + 8;
  return datagram;
}

TEST(LocalAddressInferenceTest, SendersTooShortForTheLocalTestOrBeyondTheListAreLeftOut) {
  LocalAddressInference inference;
  for (const char* src : {"::1", "fe80::1", "::2", "::ffff"}) inference.Note(PairingFrom(src));
  EXPECT_EQ(inference.Addresses(), (std::vector<std::string>{"fe80::1"}));
  EXPECT_EQ(inference.FirstTooShort(), "::1");

  for (int i = 1; inference.Addresses().size() < kMostLocalAddresses; ++i)
    inference.Note(PairingFrom("10.0.0." + std::to_string(i)));
  inference.Note(PairingFrom("fe80::1"));  // listed already: nothing is left out
  EXPECT_FALSE(inference.ListOverflowed());
  inference.Note(PairingFrom("10.0.9.9"));
  EXPECT_TRUE(inference.ListOverflowed());
  EXPECT_EQ(inference.Addresses().size(), kMostLocalAddresses);
}

// Live on an adapter without an IPv4 address: the same senders join the local address list as they come,
// before the datagram goes on, so the receiver already finds the sender local; a sender the list covers
// already, one too short for the local test and any once the list is full are not added.
TEST(LocalAddressLearningTest, TheLocalMachinesSendersJoinTheListBeforeTheDatagramGoesOn) {
  struct Case {
    const char* src;
    uint16_t srcPort;
    uint16_t dstPort;
    std::vector<uint8_t> payload;
    bool learned;
  };
  const Case cases[] = {
      {"198.19.0.2", 40001, 40000, RequestMessage(kMsgPeerStart, 1), false},  // the opponent's answer
      {"198.18.7.10", 40000, 40001, RequestMessage(kMsgRequestReplace, 1), true},
      {"198.18.7.10", 40000, 40001, RequestMessage(kMsgRequestKeep, 2), false},  // listed already
      {"198.18.7.11", 40000, 40001, RequestMessage(kMsgRequestKeep, 3), false},  // covered: all but the last 3
      {"198.19.0.2", 30001, 40000, RelayedMatchMessage(1), false},
      {"10.0.0.3", 40000, 30001, PairingMessage(), true},
      {"fd00:18::20", 40002, 5521, {1, 0}, true},
      {"192.0.2.5", 5521, 40002, {1, 0}, false},  // the speed-test server's answer
      {"::1", 40000, 30001, PairingMessage(), false},  // too short for the local test
      {"192.0.2.8", 40000, 40001, {0x08}, false},      // too short to carry a type
  };
  ClearLocalAddresses();
  struct Receiver {
    std::vector<bool> local;
  } receiver;
  const DatagramSink next{[](void* to, const Datagram& datagram) {
                            static_cast<Receiver*>(to)->local.push_back(IsLocalAddress(datagram.src));
                            return true;
                          },
                          &receiver};
  LocalAddressLearning learning(next);
  const DatagramSink sink = learning.AsDatagramSink();
  std::vector<bool> expectedLocal;
  std::vector<std::string> listed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    Datagram datagram{};
    datagram.src = Address::FromText(c.src);
    datagram.dst = Address::FromText("198.19.0.9");
    datagram.srcPort = c.srcPort;
    datagram.dstPort = c.dstPort;
    datagram.payload = c.payload.data();
    datagram.payloadLength = static_cast<int32_t>(c.payload.size());
    datagram.udpLength = datagram.payloadLength + 8;
    const int before = LocalAddressCount();
    EXPECT_TRUE(sink(datagram));
    EXPECT_EQ(LocalAddressCount() - before, c.learned ? 1 : 0);
    if (c.learned) listed.emplace_back(c.src);
    expectedLocal.push_back(IsLocalAddress(datagram.src));
  }
  EXPECT_EQ(learning.Learned(), 3);
  ASSERT_EQ(LocalAddressCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LocalAddress(i), listed[i]);
  // What the receiver was told is what the list said once the datagram had been noted.
  EXPECT_EQ(receiver.local, expectedLocal);
  EXPECT_EQ(receiver.local, (std::vector<bool>{false, true, true, true, false, true, true, false, false, false}));

  // A full list takes no more.
  for (int i = 1; LocalAddressCount() < static_cast<int>(kMostLocalAddresses); ++i)
    AddLocalAddress(("172.16." + std::to_string(i) + ".1").c_str());
  EXPECT_FALSE(learning.Note(PairingFrom("192.168.77.7")));
  EXPECT_EQ(learning.Learned(), 3);
  ClearLocalAddresses();
}

// A capture whose senders would fill the list past its end or make every sender local says so, and the
// analysis goes on with the addresses it could use.
TEST(ReplayTest, InferredLocalAddressesThatCannotBeUsedAreSaid) {
  TempDir dir;
  CaptureBuilder capture;
  capture.Add(0, {"::1", 40000}, {"::2", 30001}, PairingMessage());
  for (int i = 0; i <= static_cast<int>(kMostLocalAddresses); ++i)
    capture.Add(1000 * (i + 1), {"198.18.0." + std::to_string(i + 1), 40000}, {kServer, 30001}, PairingMessage());
  capture.WritePcap(FileIn(dir, "many.pcap"));

  const ProgramRun run = RunMonitorProgram({"-r", "many.pcap"}, dir.path());
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("were not taken as local addresses, the first: ::1\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("More local addresses in the capture than the 150 the list holds"), std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("inferred from the capture: 198.18.0.1, "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(", 198.18.0.150\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vantor::test
