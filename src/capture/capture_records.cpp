// A capture file's records: the walk of a classic pcap file in large blocks, libpcap for every other file.
//
// A classic pcap file is a file header and then one record per frame: a record header and the frame's
// captured bytes. Every field is in the byte order the magic number is written in:
//
//   0        4        6        8        12       16       20       24
//  +--------+--------+--------+--------+--------+--------+--------+
//  | magic  |version |version | time   | time   |snapshot| link   |   file header
//  |        | major  | minor  | zone   | figures| length | type   |   (low 26 bits; the rest FCS bits)
//  +--------+--------+--------+--------+--------+--------+--------+
//   magic 0xa1b2c3d4: microsecond times, 0xa1b23c4d: nanosecond times; 0xa1b2cd34: a modified format
//
//   0        4        8        12       16
//  +--------+--------+--------+--------+------------------
//  |seconds | micro- |captured| length | captured bytes ...   record
//  |(signed)| or nano|length  | on wire|
//  +--------+--------+--------+--------+------------------
#include "capture/capture_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "capture/capture.h"
#include "net/byte_reader.h"
#include "platform/descriptors.h"

namespace vantor {
namespace {

constexpr size_t kFileHeaderBytes = 24;
constexpr uint32_t kMicrosecondMagic = 0xa1b2c3d4;
constexpr uint32_t kNanosecondMagic = 0xa1b23c4d;
constexpr uint32_t kLinkTypeExtensionBits = 0xfc000000;
// libpcap reads through stdio one record at a time; with stdio's default buffer of one disk block the
// system calls would cost more than the analysis. A walked file's stdio buffer holds only its header.
constexpr size_t kStreamBufferBytes = 256 * 1024;
constexpr size_t kSmallestStreamBufferBytes = 4096;

struct ClassicFile {
  bool walkable = false;
  bool littleEndian = false;
  bool nanoseconds = false;
  bool swapped = false;  // in the other byte order than this machine's, as libpcap says it
  off_t start = 0;       // where the file header starts in the file
};

// Reads the file header at fd's position, and goes back there: whether the walk may read the file.
ClassicFile PeekClassicFile(int fd, const struct stat& status) {
  ClassicFile file;
  if (!S_ISREG(status.st_mode)) return file;
  file.start = lseek(fd, 0, SEEK_CUR);
  if (file.start < 0) return file;
  uint8_t bytes[kFileHeaderBytes];
  size_t got = 0;
  while (got < sizeof bytes) {
    const auto count = ::read(fd, bytes + got, static_cast<unsigned>(sizeof bytes - got));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    got += static_cast<size_t>(count);
  }
  if (lseek(fd, file.start, SEEK_SET) != file.start || got < sizeof bytes) return file;
  const ByteReader header{bytes, sizeof bytes};
  uint32_t magic = 0;
  header.le32(0, &magic);
  file.littleEndian = magic == kMicrosecondMagic || magic == kNanosecondMagic;
  if (!file.littleEndian) header.be32(0, &magic);
  if (magic != kMicrosecondMagic && magic != kNanosecondMagic) return file;
  uint16_t major = 0;
  uint16_t minor = 0;
  uint32_t linkType = 0;
  if (file.littleEndian) {
    header.le16(4, &major), header.le16(6, &minor), header.le32(20, &linkType);
  } else {
    header.be16(4, &major), header.be16(6, &minor), header.be32(20, &linkType);
  }
  file.nanoseconds = magic == kNanosecondMagic;
  file.swapped = file.littleEndian != (std::endian::native == std::endian::little);
  const bool rewritten = file.swapped && (linkType == kLinkLinuxSll || linkType == kLinkLinuxSll2);
  file.walkable = major == 2 && minor == 4 && (linkType & kLinkTypeExtensionBits) == 0 && !rewritten;
  return file;
}

}  // namespace

bool CaptureRecords::Open(int fd, std::string* error) {
  Close();
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  const ClassicFile classic = PeekClassicFile(fd, status);
  // libpcap closes the stream it reads when the file is closed; fd stays open for the next pass.
  const int copy = platform::CopyOfDescriptor(fd);
  FILE* stream = copy >= 0 ? fdopen(copy, "rb") : nullptr;
  if (stream == nullptr) {
    *error = std::strerror(errno);
    if (copy >= 0) close(copy);
    return false;
  }
  // No larger than the file: a small file is read whole all the same.
  const size_t streamBytes = classic.walkable ? kSmallestStreamBufferBytes
                             : S_ISREG(status.st_mode)
                                 ? std::clamp<size_t>(static_cast<size_t>(status.st_size), kSmallestStreamBufferBytes,
                                                      kStreamBufferBytes)
                                 : kStreamBufferBytes;
  if (streamBytes > streamBufferBytes_) {
    streamBuffer_ = std::make_unique_for_overwrite<char[]>(streamBytes);
    streamBufferBytes_ = streamBytes;
  }
  setvbuf(stream, streamBuffer_.get(), _IOFBF, streamBytes);
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  capture_ = pcap_fopen_offline_with_tstamp_precision(stream, PCAP_TSTAMP_PRECISION_MICRO, errbuf);
  if (capture_ == nullptr) {
    std::fclose(stream);
    *error = errbuf;
    return false;
  }
  const off_t firstRecord = classic.start + static_cast<off_t>(kFileHeaderBytes);
  // Link types the decoder does not read may have longer records (libpcap's max_snaplen_for_dlt); the
  // analysis refuses their files anyway.
  walking_ = classic.walkable && DecodesLinkType(pcap_datalink(capture_)) &&
             (pcap_is_swapped(capture_) != 0) == classic.swapped && lseek(fd, firstRecord, SEEK_SET) == firstRecord;
  if (walking_) {
    fd_ = fd;
    littleEndian_ = classic.littleEndian;
    swapped_ = classic.swapped;
    nanoseconds_ = classic.nanoseconds;
    snapshot_ = static_cast<uint32_t>(pcap_snapshot(capture_));
    if (block_ == nullptr) block_ = std::make_unique_for_overwrite<uint8_t[]>(kBufferBytes);
  }
  return true;
}

void CaptureRecords::Close() {
  if (capture_ != nullptr) pcap_close(capture_);  // closes libpcap's copy of the file too
  capture_ = nullptr;
  walking_ = false;
  fd_ = -1;
  at_ = end_ = 0;
  fileEnded_ = false;
  readError_ = 0;
  refused_ = false;
}

const char* CaptureRecords::ErrorText() const { return walking_ ? error_ : pcap_geterr(capture_); }

bool CaptureRecords::Fill(size_t count) {
  while (end_ - at_ < count) {
    if (fileEnded_ || readError_ != 0) return false;
    // Each read asks for a block at least: the bytes not handed out yet move to the front first when
    // less room than that is left behind them (at most a record's, as count is at most one record).
    if (kBufferBytes - end_ < kBlockBytes) {
      std::memmove(block_.get(), block_.get() + at_, end_ - at_);
      end_ -= at_;
      at_ = 0;
    }
    const size_t room = kBufferBytes - end_;
    const auto got = ::read(fd_, block_.get() + end_, static_cast<unsigned>(room < mostPerRead_ ? room : mostPerRead_));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) readError_ = errno;
    if (got == 0) fileEnded_ = true;
    if (got <= 0) return false;
    end_ += static_cast<size_t>(got);
  }
  return true;
}

int CaptureRecords::Refuse(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(error_, sizeof error_, format, arguments);
  va_end(arguments);
  refused_ = true;
  return PCAP_ERROR;
}

int CaptureRecords::NextThroughReads(pcap_pkthdr** header, const u_char** frame) {
  if (!walking_) return pcap_next_ex(capture_, header, frame);
  if (refused_) return PCAP_ERROR;
  if (!Fill(kRecordHeaderBytes)) {
    if (readError_ != 0) return Refuse("error reading dump file: %s", std::strerror(readError_));
    if (at_ == end_) return PCAP_ERROR_BREAK;
    return Refuse("truncated dump file; tried to read %zu header bytes, only got %zu", kRecordHeaderBytes, end_ - at_);
  }
  uint32_t captured = 0;
  const ByteReader record{block_.get() + at_, end_ - at_};
  if (littleEndian_)
    record.le32(8, &captured);
  else
    record.be32(8, &captured);
  if (captured > kLongestRecord) {
    if (captured > snapshot_)
      return Refuse("invalid packet capture length %u, bigger than snaplen of %d", captured, static_cast<int>(snapshot_));
    return Refuse("invalid packet capture length %u, bigger than maximum of %u", captured, kLongestRecord);
  }
  if (!Fill(kRecordHeaderBytes + captured)) {
    if (readError_ != 0) return Refuse("error reading dump file: %s", std::strerror(readError_));
    // A record longer than the snapshot length is read as its first snapshot-length bytes, then the rest.
    const size_t got = end_ - at_ - kRecordHeaderBytes;
    if (captured > snapshot_ && got < snapshot_)
      return Refuse("truncated dump file; tried to read %d captured bytes, only got %zu", static_cast<int>(snapshot_),
                    got);
    return Refuse("truncated dump file; tried to read %u captured bytes, only got %zu", captured, got);
  }
  HandOutFromBlock(header, frame);
  return 1;
}

}  // namespace vantor
