// -w: the game's frames of the live capture, saved to a pcap file to be analysed again with -r.
#pragma once

#include <pcap/pcap.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantor {

// A pcap file the live capture writes each frame of the game's traffic to, as it arrived. libpcap's writer
// (the built-in library's, of the capture's link type and snapshot, whichever library captures) puts each
// record into a buffer of the recording's own, whole, so the cost per frame is a copy; the buffer goes to
// the file once a second of capture time (TakeCapturedFrame), at every match end, when it is full and when
// the recording ends, so the file is never far behind the match the player is watching. Where the system
// has streams that write to a function, the buffer is the recording's; elsewhere (Windows) it is the
// buffer of a stream on the file, flushed at the same moments.
// The file only ever holds whole records: when the disk has no room for one, what reached the file of the
// records not yet known to be whole there is taken back (from the record the disk had no room for where the
// buffer is the recording's, from the last write-out on Windows), the player hears of it at once, and
// nothing more is written.
class CaptureRecording {
 public:
  // Starts the file open at fd (opened by the caller, as the player, with platform::OpenForWriting) for
  // the frames of capture: empties it and writes its file header. The recording owns fd from here on, also
  // when it fails: then nullptr, with the reason in *error.
  static std::unique_ptr<CaptureRecording> Start(pcap_t* capture, int fd, const std::string& path,
                                                 std::string* error);
  ~CaptureRecording();
  CaptureRecording(const CaptureRecording&) = delete;
  CaptureRecording& operator=(const CaptureRecording&) = delete;

  // Capture thread: one frame into the buffer (written out first when the frame does not fit).
  void Write(const pcap_pkthdr* header, const u_char* frame);

  // Any thread: the buffer to the file. The first failure (a full disk, say) is reported on standard
  // error at once, and the recording stops there.
  void Flush();

 private:
  CaptureRecording(int fd, std::string path);
  static ssize_t TakeBytes(void* self, const char* data, size_t size);
  bool WriteOut(std::string* why);
  void FlushLocked();

  std::mutex lock_;               // the buffer and the file, between the capture thread and the others
  const int fd_;
  const std::string path_;
  pcap_t* writer_ = nullptr;         // the built-in library's handle the dumper writes for
  pcap_dumper_t* dumper_ = nullptr;  // libpcap's writer, whose stream ends in the buffer below
  FILE* fileStream_ = nullptr;       // or, without function streams, in this stream on the file
  std::vector<char> buffer_;      // whole records not yet in the file; its room is reserved at the start
  size_t streamBytes_ = 0;        // with fileStream_: the bytes of whole records its buffer holds
  int64_t fileSize_ = 0;          // bytes in the file, every one of them whole records
  bool failed_ = false;           // nothing more goes to the file
};

// The recording TakeCapturedFrame writes the game's frames to; nullptr (the default) for none. Set before the
// capture thread starts, and kept until the process ends, whose end writes out what its buffer holds.
void SetCaptureRecording(CaptureRecording* recording);
CaptureRecording* TheCaptureRecording();

}  // namespace vantor
