// Writing the live capture's frames to a pcap file with libpcap's own writer, whole records only.
#include "capture/capture_recording.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/append_file.h"
#include "platform/console_out.h"
#include "platform/function_stream.h"
#include "platform/output_failures.h"
#include "platform/safe_text.h"

namespace vantor {
namespace {

// Room for the records of a busy second; far more than one frame of the snapshot length.
constexpr size_t kBufferBytes = size_t{1} << 20;
constexpr size_t kFileHeaderBytes = 24;

// The record header libpcap writes before each frame, in the machine's byte order.
struct RecordHeader {
  uint32_t seconds;
  uint32_t fraction;
  uint32_t captured;
  uint32_t length;
};
static_assert(sizeof(RecordHeader) == 16);

std::atomic<CaptureRecording*> currentRecording{nullptr};

// Where the records of a buffer that starts at the file's offset fileSize end, up to the first that
// does not lie whole within its first reached bytes: the length of the buffer that may stay in the file.
size_t WholeRecordsWithin(const std::vector<char>& buffer, int64_t fileSize, size_t reached) {
  size_t at = fileSize == 0 ? kFileHeaderBytes : 0;  // the file header comes first, and stays only whole
  size_t whole = reached >= at ? at : 0;
  while (at + sizeof(RecordHeader) <= buffer.size()) {
    RecordHeader header{};
    std::memcpy(&header, buffer.data() + at, sizeof header);
    const size_t end = at + sizeof header + header.captured;
    if (end > reached) break;
    whole = end;
    at = end;
  }
  return whole;
}

void WriteOutAtTheEnd() {
  if (CaptureRecording* recording = TheCaptureRecording()) recording->Flush();
}

}  // namespace

CaptureRecording::CaptureRecording(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
  if (platform::kStreamsWriteToFunctions) buffer_.reserve(kBufferBytes);
}

std::unique_ptr<CaptureRecording> CaptureRecording::Start(pcap_t* capture, int fd, const std::string& path,
                                                          std::string* error) {
  std::unique_ptr<CaptureRecording> recording(new CaptureRecording(fd, path));
  // The writer is the built-in library's: on Windows the capture is Npcap's, and a stream of this
  // program's C library must go to a writer of the same.
  recording->writer_ = pcap_open_dead(pcap_datalink(capture), pcap_snapshot(capture));
  if (recording->writer_ == nullptr) {
    *error = std::strerror(ENOMEM);
    return nullptr;
  }
  // Emptied only now: a run refused before this left the player's file as it was.
  struct stat file {};
  if (fstat(fd, &file) == 0 && file.st_size > 0 && !platform::CutFile(fd, 0)) {
    *error = std::strerror(errno);
    return nullptr;
  }
  // libpcap writes to a stream. A function stream hands every write straight to the recording's buffer
  // (no stream buffer of its own), so the buffer holds each record whole once pcap_dump returns; a stream
  // on the file keeps the records in its own buffer until the recording flushes it.
  FILE* stream = nullptr;
  if constexpr (platform::kStreamsWriteToFunctions)
    stream = platform::StreamWritingTo(recording.get(), &TakeBytes);
  else
    stream = recording->fileStream_ = platform::StreamOnFile(fd, kBufferBytes);
  if (stream == nullptr) {
    *error = std::strerror(errno);
    return nullptr;
  }
  recording->dumper_ = pcap_dump_fopen(recording->writer_, stream);
  if (recording->dumper_ == nullptr) {
    *error = pcap_geterr(recording->writer_);
    std::fclose(stream);
    recording->fileStream_ = nullptr;
    return nullptr;
  }
  if (recording->fileStream_ != nullptr) recording->streamBytes_ = kFileHeaderBytes;
  // The file header at once: from now on the file is a capture, empty or not.
  std::lock_guard<std::mutex> lock(recording->lock_);
  if (!recording->WriteOut(error)) return nullptr;
  return recording;
}

CaptureRecording::~CaptureRecording() {
  if (dumper_ != nullptr) {
    Flush();
    pcap_dump_close(dumper_);
  }
  if (writer_ != nullptr) pcap_close(writer_);
  close(fd_);
}

ssize_t CaptureRecording::TakeBytes(void* self, const char* data, size_t size) {
  std::vector<char>& buffer = static_cast<CaptureRecording*>(self)->buffer_;
  // Never grown: Write makes room for a record before libpcap writes it.
  if (buffer.size() + size > buffer.capacity()) return -1;
  buffer.insert(buffer.end(), data, data + size);
  return static_cast<ssize_t>(size);
}

void CaptureRecording::Write(const pcap_pkthdr* header, const u_char* frame) {
  std::lock_guard<std::mutex> lock(lock_);
  if (failed_) return;
  const size_t record = sizeof(RecordHeader) + header->caplen;
  if (record > kBufferBytes) return;  // beyond any snapshot length the capture uses
  const size_t held = fileStream_ != nullptr ? streamBytes_ : buffer_.size();
  if (held + record > kBufferBytes) FlushLocked();
  if (failed_) return;
  pcap_dump(reinterpret_cast<u_char*>(dumper_), header, frame);
  if (fileStream_ != nullptr) streamBytes_ += record;
}

bool CaptureRecording::WriteOut(std::string* why) {
  if (fileStream_ != nullptr) {
    // The stream's buffer holds whole records only: a failed flush takes back whatever of them reached
    // the file, which then ends where the last write-out left it.
    errno = 0;
    if (std::fflush(fileStream_) == 0 && std::ferror(fileStream_) == 0) {
      fileSize_ += static_cast<int64_t>(streamBytes_);
      streamBytes_ = 0;
      return true;
    }
    *why = std::strerror(errno != 0 ? errno : EIO);
    failed_ = true;
    streamBytes_ = 0;
    // Closing the stream would write what it still holds: to the null device instead.
    const bool quiet = platform::StreamToNowhere(fileStream_);
    if (!quiet || !platform::CutFile(fd_, fileSize_)) *why += " (its last record may be cut short)";
    return false;
  }
  size_t reached = 0;
  if (platform::WriteAll(fd_, buffer_.data(), buffer_.size(), &reached)) {
    fileSize_ += static_cast<int64_t>(buffer_.size());
    buffer_.clear();
    return true;
  }
  *why = std::strerror(errno);
  failed_ = true;
  // The record the disk had no room for is taken back, so a reader of the file finds whole records only.
  const size_t whole = WholeRecordsWithin(buffer_, fileSize_, reached);
  fileSize_ += static_cast<int64_t>(whole);
  if (whole < reached && !platform::CutFile(fd_, fileSize_)) *why += " (its last record may be cut short)";
  buffer_.clear();
  return false;
}

void CaptureRecording::FlushLocked() {
  if (failed_ || (fileStream_ != nullptr ? streamBytes_ == 0 : buffer_.empty())) return;
  std::string why;
  if (WriteOut(&why)) return;
  console::PrintErr("\nUnable to write the capture to %s: %s\n", platform::SafeText(path_).c_str(), why.c_str());
  platform::NoteOutputFailure("capture recording", path_, why);
}

void CaptureRecording::Flush() {
  std::lock_guard<std::mutex> lock(lock_);
  FlushLocked();
}

void SetCaptureRecording(CaptureRecording* recording) {
  static const bool atTheEnd = [] {
    // The program's end writes out what the buffer still holds.
    std::atexit(WriteOutAtTheEnd);
    return true;
  }();
  (void)atTheEnd;
  currentRecording.store(recording, std::memory_order_release);
}

CaptureRecording* TheCaptureRecording() { return currentRecording.load(std::memory_order_acquire); }

}  // namespace vantor
