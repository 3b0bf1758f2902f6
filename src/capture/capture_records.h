// The records of a capture file in file order: a plain pcap file walked in place in large blocks, any
// other file read by libpcap.
#pragma once

#include <pcap/pcap.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/byte_reader.h"
#include "platform/printf_format.h"

namespace vantor {

// libpcap reads a record with two stdio reads and copies each frame into a buffer of its own; for a
// capture of game datagrams that costs more than the analysis of a datagram. A classic pcap file on disk
// (either byte order, microsecond or nanosecond times, version 2.4, a link type the decoder reads and whose
// records libpcap leaves as they are) is therefore read in large blocks, and each record handed out from the block where
// it lies, by libpcap's own rules: nanoseconds scaled down to microseconds, a record longer than the
// snapshot length cut to it, an oversized or cut record refused with libpcap's words. libpcap still opens
// every file, and reads every other one itself: pcapng, pipes and standard input, modified and older
// formats, byte-swapped Linux cooked captures (whose CAN frames it rewrites).
class CaptureRecords {
 public:
  CaptureRecords() = default;
  // A walk whose reads ask for mostPerRead bytes at most (a block or more without): the tests and the fuzz
  // target make them small, so that records straddle reads everywhere.
  explicit CaptureRecords(size_t mostPerRead) : mostPerRead_(mostPerRead) {}
  CaptureRecords(const CaptureRecords&) = delete;
  CaptureRecords& operator=(const CaptureRecords&) = delete;
  ~CaptureRecords() { Close(); }

  // Opens the capture file open at fd from its current position, with microsecond times. libpcap reads
  // through a copy of fd of its own; the walk reads fd itself, whose position the copy shares. False
  // with the reason in *error (the system's or libpcap's words).
  bool Open(int fd, std::string* error);

  // Closes libpcap's side and the copy of the file; fd stays open.
  void Close();

  // libpcap's handle of the open file: its link type, its snapshot length, its filter compiler.
  pcap_t* Capture() const { return capture_; }

  // Whether the records come from the walk, not from libpcap.
  bool WalkedInPlace() const { return walking_; }

  // The next record, as pcap_next_ex hands it out: 1 with the record (valid until the next call),
  // PCAP_ERROR_BREAK at the end of the file, PCAP_ERROR when the file is cut short, damaged or unreadable
  // (ErrorText() says why). After PCAP_ERROR the walk hands out nothing more.
  int Next(pcap_pkthdr** header, const u_char** frame) {
    return walking_ && HandOutFromBlock(header, frame) ? 1 : NextThroughReads(header, frame);
  }

  const char* ErrorText() const;

 private:
  static constexpr size_t kRecordHeaderBytes = 16;
  // The longest record libpcap takes for the link types the decoder reads (its MAXIMUM_SNAPLEN).
  static constexpr uint32_t kLongestRecord = 262144;
  // The walk reads a block at a time into a buffer that also holds the longest record beside a block.
  static constexpr size_t kBlockBytes = 256 * 1024;
  static constexpr size_t kBufferBytes = kBlockBytes + kRecordHeaderBytes + kLongestRecord;

  // Hands out the next record when the block holds all of it: nearly every record.
  bool HandOutFromBlock(pcap_pkthdr** header, const u_char** frame) {
    if (end_ - at_ < kRecordHeaderBytes) return false;
    const ByteReader record{block_.get() + at_, end_ - at_};
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    uint32_t captured = 0;
    uint32_t length = 0;
    if (littleEndian_) {
      record.le32(0, &seconds), record.le32(4, &fraction), record.le32(8, &captured), record.le32(12, &length);
    } else {
      record.be32(0, &seconds), record.be32(4, &fraction), record.be32(8, &captured), record.be32(12, &length);
    }
    if (captured > kLongestRecord || !record.Has(kRecordHeaderBytes, captured)) return false;
    // libpcap reads the time fields of a file in this machine's byte order as signed 32-bit numbers, and
    // those of a file in the other order as unsigned ones (its byte swap makes them so); it divides
    // nanoseconds toward zero.
    using Seconds = decltype(header_.ts.tv_sec);
    using Fraction = decltype(header_.ts.tv_usec);
    header_.ts.tv_sec = swapped_ ? static_cast<Seconds>(seconds) : static_cast<Seconds>(static_cast<int32_t>(seconds));
    const Fraction part = swapped_ ? static_cast<Fraction>(fraction) : static_cast<Fraction>(static_cast<int32_t>(fraction));
    header_.ts.tv_usec = nanoseconds_ ? part / 1000 : part;
    header_.len = length;
    header_.caplen = captured < snapshot_ ? captured : snapshot_;
    *header = &header_;
    *frame = record.data + kRecordHeaderBytes;
    at_ += kRecordHeaderBytes + captured;
    return true;
  }

  // The next record of a walk whose block does not hold it whole, or of libpcap's reading.
  int NextThroughReads(pcap_pkthdr** header, const u_char** frame);

  // Makes at least count bytes of the file ready from at_ on, reading further blocks as needed; false at
  // the end of the file (readError_ says whether a read failed).
  bool Fill(size_t count);
  // Ends the walk with the reason as libpcap words it; PCAP_ERROR.
  int Refuse(const char* format, ...) VANTOR_PRINTF_FORMAT(2, 3);

  pcap_t* capture_ = nullptr;
  std::unique_ptr<char[]> streamBuffer_;  // libpcap's stdio buffer: outlives capture_
  size_t streamBufferBytes_ = 0;

  bool walking_ = false;
  size_t mostPerRead_ = kBufferBytes;
  int fd_ = -1;
  bool littleEndian_ = false;
  bool swapped_ = false;  // in the other byte order than this machine's
  bool nanoseconds_ = false;
  uint32_t snapshot_ = 0;
  std::unique_ptr<uint8_t[]> block_;  // the file's bytes [at_, end_) not handed out yet
  size_t at_ = 0;
  size_t end_ = 0;
  bool fileEnded_ = false;
  int readError_ = 0;
  bool refused_ = false;
  pcap_pkthdr header_{};
  char error_[PCAP_ERRBUF_SIZE] = {};
};

}  // namespace vantor
