// Opening a capture file for analysis and reading the frames a live capture of it would have passed.
#include "capture/file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "capture/capture.h"
#include "capture/capture_time.h"
#include "capture/common_frame.h"
#include "net/byte_reader.h"
#include "platform/console_out.h"
#include "platform/descriptors.h"
#include "platform/safe_text.h"

namespace vantor {
namespace {

// A pcap record's header; pcapng blocks are a little longer, near enough for a pipe's progress.
constexpr int64_t kRecordHeaderBytes = 16;

}  // namespace

CaptureFileReader::~CaptureFileReader() {
  CloseCapture();
  if (file_ >= 0) close(file_);
}

void CaptureFileReader::CloseCapture() {
  filter_.reset();
  records_.Close();
}

bool CaptureFileReader::Open(const std::string& path) { return OpenFile(path) && BeginReading(); }

bool CaptureFileReader::OpenFile(const std::string& path) {
  path_ = platform::SafeText(path);
  file_ = path == "-" ? platform::CopyOfStandardInput() : platform::OpenForReading(path);
  if (file_ < 0) {
    console::PrintErr("Cannot read the capture file %s: %s\n", path_.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

bool CaptureFileReader::CanReadAgain() const { return file_ >= 0 && lseek(file_, 0, SEEK_CUR) >= 0; }

bool CaptureFileReader::BeginReading() {
  using console::PrintErr;
  std::string error;
  if (!records_.Open(file_, &error)) {
    PrintErr("Cannot read the capture file %s: %s\n", path_.c_str(), error.c_str());
    return false;
  }
  linkType_ = pcap_datalink(records_.Capture());
  ethernet_ = linkType_ == kLinkEthernet;
  if (!DecodesLinkType(linkType_)) {
    const char* name = pcap_datalink_val_to_name(linkType_);
    PrintErr("Cannot analyse the capture file %s: link type %d (%s) is not supported; Ethernet, raw IP, "
             "Linux cooked and BSD loopback captures are\n",
             path_.c_str(), linkType_, name != nullptr ? name : "unknown");
    return false;
  }
  if (!filter_.emplace().Init(records_.Capture(), &error)) {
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
  decoded_ = false;
  while ((result = records_.Next(header, frame)) == 1) {
    ++framesRead_;
    bytesOfFrames_ += kRecordHeaderBytes + (*header)->caplen;
    // The common frame is filtered and decoded from one reading of its headers.
    const ByteReader bytes{*frame, (*header)->caplen};
    CommonFrame common;
    const bool isCommon = ethernet_ && ReadCommonFrame(bytes, &common);
    if (isCommon ? CaptureFilterExcludes(common) : !filter_->Passes(*header, *frame)) continue;
    if (!IsCaptureTime((*header)->ts)) {
      ++framesWithoutTime_;
      continue;
    }
    const DecodeResult decoded = isCommon && IsPlainDatagram(common)
                                     ? CommonFrameDatagram(common, bytes, &datagram_)
                                     : DecodeFrame(linkType_, *header, *frame, &datagram_);
    datagram_.captured = (*header)->ts;
    decoded_ = decoded == DecodeResult::kOk;
    break;
  }
  return result;
}

}  // namespace vantor
