// The recording of -w: every frame handed to it, readable as a capture once flushed; a full disk told once.
#include "capture/capture_recording.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/append_file.h"
#include "support/capture_file.h"
#include "support/captured_output.h"
#include "support/file_size_limit.h"
#include "support/frames.h"

namespace vantor {
namespace {

struct Frame {
  timeval when;
  std::vector<uint8_t> bytes;
};

// The frames of a capture file; *endsWhole, when asked, tells whether it ends after a whole record (a file
// that ends inside one reads as an error, not as the end).
std::vector<Frame> FramesOf(const std::string& path, int* linkType, bool* endsWhole = nullptr) {
  std::vector<Frame> frames;
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  pcap_t* file = pcap_open_offline(path.c_str(), errbuf);
  if (file == nullptr) return frames;
  *linkType = pcap_datalink(file);
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  int result = 0;
  while ((result = pcap_next_ex(file, &header, &data)) == 1) frames.push_back({header->ts, {data, data + header->caplen}});
  if (endsWhole != nullptr) *endsWhole = result == PCAP_ERROR_BREAK;
  pcap_close(file);
  return frames;
}

// A frame of its own size and source port, at a time of its own.
Frame NumberedFrame(int i) {
  test::FrameSpec spec;
  spec.srcPort = static_cast<uint16_t>(40000 + i);
  spec.payload = std::vector<uint8_t>(static_cast<size_t>(i % 97), static_cast<uint8_t>(i));
  return {{1'700'000'000 + i / 10, (i % 10) * 100'000}, test::BuildUdpFrame(spec)};
}

void WriteFrame(CaptureRecording& recording, const Frame& frame) {
  pcap_pkthdr header{};
  header.ts = frame.when;
  header.caplen = header.len = static_cast<bpf_u_int32>(frame.bytes.size());
  recording.Write(&header, frame.bytes.data());
}

off_t SizeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

class CaptureRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override { capture_ = pcap_open_dead(DLT_EN10MB, 65536); }
  void TearDown() override { pcap_close(capture_); }

  // A recording started at path as the monitor starts one; nullptr, the test failed, when it cannot be.
  std::unique_ptr<CaptureRecording> StartAt(const std::string& path) {
    const char* why = nullptr;
    const int fd = platform::OpenForReplacing(path.c_str(), &why);
    if (fd < 0) {
      ADD_FAILURE() << why;
      return nullptr;
    }
    std::string error;
    std::unique_ptr<CaptureRecording> recording = CaptureRecording::Start(capture_, fd, path, &error);
    if (!recording) ADD_FAILURE() << error;
    return recording;
  }

  pcap_t* capture_ = nullptr;
  test::TempDir dir_;
};

TEST_F(CaptureRecordingTest, EveryFrameWrittenIsInTheFileOnceFlushed) {
  const std::string path = test::FileIn(dir_, "evening.pcap");
  std::ofstream(path) << std::string(5000, 'x');  // an older file: replaced, not appended to
  std::unique_ptr<CaptureRecording> recording = StartAt(path);
  ASSERT_TRUE(recording);
  int linkType = -1;
  EXPECT_TRUE(FramesOf(path, &linkType).empty());  // a capture from the start, with no frame yet
  EXPECT_EQ(linkType, DLT_EN10MB);

  std::vector<Frame> sent;
  for (int i = 0; i < 300; ++i) {
    sent.push_back(NumberedFrame(i));
    WriteFrame(*recording, sent.back());
  }
  recording->Flush();
  const std::vector<Frame> saved = FramesOf(path, &linkType);
  ASSERT_EQ(saved.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(saved[i].when.tv_sec, sent[i].when.tv_sec);
    EXPECT_EQ(saved[i].when.tv_usec, sent[i].when.tv_usec);
    EXPECT_EQ(saved[i].bytes, sent[i].bytes) << i;
  }
}

TEST_F(CaptureRecordingTest, AFullDiskIsReportedOnce) {
  // Nothing fits: the file header cannot be written, so the recording never starts.
  std::string error;
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_FALSE(CaptureRecording::Start(capture_, full, "/dev/full", &error));
  EXPECT_EQ(error, "No space left on device");

  // The disk fills later: every write-out fails, the player hears of it once.
  const std::string path = test::FileIn(dir_, "evening.pcap");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::unique_ptr<CaptureRecording> recording = CaptureRecording::Start(capture_, fd, path, &error);
  ASSERT_TRUE(recording) << error;
  const int fullAgain = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fullAgain, 0);
  ASSERT_EQ(dup2(fullAgain, fd), fd);  // the same open file now ends on a full device
  close(fullAgain);
  test::CapturedOutput output;
  const std::vector<uint8_t> frame = test::BuildUdpFrame(test::FrameSpec{});
  pcap_pkthdr header{};
  header.caplen = header.len = static_cast<bpf_u_int32>(frame.size());
  for (int second = 0; second < 3; ++second) {
    recording->Write(&header, frame.data());
    recording->Flush();
  }
  EXPECT_EQ(output.Err(), "\nUnable to write the capture to " + path + ": No space left on device\n");
}

// The file reaches the most the disk will take in the middle of a record (here a file size limit, which
// fails the write with EFBIG as a full disk fails it with ENOSPC): the part of that record that reached
// the file is taken back, so the file reads back to its end as whole records, the frames before it all
// there; the player hears of it at the failure, once; no frame after it is written, even one that fits.
TEST_F(CaptureRecordingTest, ADiskThatFillsMidRecordLeavesWholeRecordsOnly) {
  const std::string path = test::FileIn(dir_, "evening.pcap");
  constexpr off_t kLimit = 5000;
  std::vector<Frame> sent;
  {
    test::FileSizeLimit limit(kLimit);
    std::unique_ptr<CaptureRecording> recording = StartAt(path);
    ASSERT_TRUE(recording);
    test::CapturedOutput output;
    for (int i = 0; i < 300; ++i) {
      sent.push_back(NumberedFrame(i));
      WriteFrame(*recording, sent.back());
      if (i % 50 == 49) recording->Flush();  // the capture's second goes by
    }
    EXPECT_EQ(output.Err(), "\nUnable to write the capture to " + path + ": File too large\n");
    const off_t afterFailure = SizeOf(path);
    WriteFrame(*recording, NumberedFrame(0));  // the smallest frame, which would fit
    recording->Flush();
    recording.reset();
    EXPECT_EQ(SizeOf(path), afterFailure) << "a frame after the failure was written";
    EXPECT_EQ(output.Err(), "\nUnable to write the capture to " + path + ": File too large\n");
  }
  int linkType = -1;
  bool endsWhole = false;
  const std::vector<Frame> saved = FramesOf(path, &linkType, &endsWhole);
  EXPECT_TRUE(endsWhole) << "the file ends inside a record";
  ASSERT_GT(saved.size(), 0u);
  ASSERT_LT(saved.size(), sent.size());
  off_t wholeSize = 24;
  for (size_t i = 0; i < saved.size(); ++i) {
    EXPECT_EQ(saved[i].bytes, sent[i].bytes) << i;
    wholeSize += static_cast<off_t>(16 + saved[i].bytes.size());
  }
  EXPECT_EQ(SizeOf(path), wholeSize);
  // The next frame was the one that did not fit.
  EXPECT_GT(wholeSize + 16 + static_cast<off_t>(sent[saved.size()].bytes.size()), kLimit);
}

}  // namespace
}  // namespace vantor
