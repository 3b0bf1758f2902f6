// Opening a capture file for analysis and reading the frames a live capture of it would have passed.
#include "capture/file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/capture.h"
#include "capture/capture_time.h"
#include "platform/console_out.h"
#include "platform/descriptors.h"

namespace vantor {
namespace {

// libpcap reads a file through stdio one record at a time; with stdio's default buffer of one disk block
// the system calls cost more than the analysis.
constexpr size_t kReadBufferBytes = 256 * 1024;
constexpr size_t kSmallestReadBufferBytes = 4096;
// A pcap record's header; pcapng blocks are a little longer, near enough for a pipe's progress.
constexpr int64_t kRecordHeaderBytes = 16;

}  // namespace

CaptureFileReader::~CaptureFileReader() {
  CloseCapture();
  if (file_ >= 0) close(file_);
}

void CaptureFileReader::CloseCapture() {
  filter_.reset();
  if (capture_ != nullptr) pcap_close(capture_);  // closes the pass's copy of the file too
  capture_ = nullptr;
}

bool CaptureFileReader::Open(const std::string& path) { return OpenFile(path) && BeginReading(); }

bool CaptureFileReader::OpenFile(const std::string& path) {
  path_ = path;
  file_ = path == "-" ? platform::CopyOfStandardInput() : platform::OpenForReading(path);
  if (file_ < 0) {
    console::PrintErr("Cannot read the capture file %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

bool CaptureFileReader::CanReadAgain() const { return file_ >= 0 && lseek(file_, 0, SEEK_CUR) >= 0; }

bool CaptureFileReader::BeginReading() {
  using console::PrintErr;
  // libpcap closes the stream it reads when the pass ends; the file itself stays open for the next pass.
  const int copy = platform::CopyOfDescriptor(file_);
  FILE* file = copy >= 0 ? fdopen(copy, "rb") : nullptr;
  if (file == nullptr) {
    PrintErr("Cannot read the capture file %s: %s\n", path_.c_str(), std::strerror(errno));
    if (copy >= 0) close(copy);
    return false;
  }
  // No larger than the file: a small file is read whole all the same. Both passes share the buffer.
  struct stat status {};
  const size_t bufferBytes = fstat(file_, &status) == 0 && S_ISREG(status.st_mode)
                                 ? std::clamp<size_t>(static_cast<size_t>(status.st_size), kSmallestReadBufferBytes,
                                                      kReadBufferBytes)
                                 : kReadBufferBytes;
  if (readBuffer_ == nullptr) readBuffer_ = std::make_unique_for_overwrite<char[]>(bufferBytes);
  setvbuf(file, readBuffer_.get(), _IOFBF, bufferBytes);
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  capture_ = pcap_fopen_offline_with_tstamp_precision(file, PCAP_TSTAMP_PRECISION_MICRO, errbuf);
  if (capture_ == nullptr) {
    std::fclose(file);
    PrintErr("Cannot read the capture file %s: %s\n", path_.c_str(), errbuf);
    return false;
  }
  linkType_ = pcap_datalink(capture_);
  if (LinkHeaderLength(linkType_) < 0) {
    const char* name = pcap_datalink_val_to_name(linkType_);
    PrintErr("Cannot analyse the capture file %s: link type %d (%s) is not supported; Ethernet, raw IP, "
             "Linux cooked and BSD loopback captures are\n",
             path_.c_str(), linkType_, name != nullptr ? name : "unknown");
    return false;
  }
  std::string error;
  if (!filter_.emplace().Init(capture_, &error)) {
    PrintErr("Cannot filter the capture file %s: %s\n", path_.c_str(), error.c_str());
    return false;
  }
  return true;
}

bool CaptureFileReader::ReadAgain() {
  CloseCapture();
  framesWithoutTime_ = 0;
  framesRead_ = 0;
  bytesOfFrames_ = 0;
  if (lseek(file_, 0, SEEK_SET) != 0) {
    console::PrintErr("Cannot read the capture file %s a second time: %s\n", path_.c_str(), std::strerror(errno));
    return false;
  }
  return BeginReading();
}

int64_t CaptureFileReader::BytesRead() const {
  // The pass reads through a copy of the file's descriptor, which shares its position.
  const off_t position = file_ >= 0 ? lseek(file_, 0, SEEK_CUR) : -1;
  return position >= 0 ? static_cast<int64_t>(position) : bytesOfFrames_;
}

int64_t CaptureFileReader::SizeBytes() const {
  struct stat status {};
  return file_ >= 0 && fstat(file_, &status) == 0 && S_ISREG(status.st_mode) ? static_cast<int64_t>(status.st_size)
                                                                              : -1;
}

int CaptureFileReader::Next(pcap_pkthdr** header, const u_char** frame) {
  int result = 0;
  while ((result = pcap_next_ex(capture_, header, frame)) == 1) {
    ++framesRead_;
    bytesOfFrames_ += kRecordHeaderBytes + (*header)->caplen;
    if (!filter_->Passes(*header, *frame)) continue;
    if (IsCaptureTime((*header)->ts)) break;
    ++framesWithoutTime_;
  }
  return result;
}

}  // namespace vantor
