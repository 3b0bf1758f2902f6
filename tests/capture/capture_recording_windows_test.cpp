// The recording of -w on Windows, whose C run time has no stream that writes to a function: libpcap's
// writer writes to a stream on the file, and the file reads back as the capture it recorded.
#include "capture/capture_recording.h"

#include <gtest/gtest.h>
#include <io.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/append_file.h"
#include "support/capture_file.h"
#include "support/frames.h"

namespace vantor {
namespace {

std::vector<std::vector<uint8_t>> FramesOf(const std::string& path, int* linkType) {
  std::vector<std::vector<uint8_t>> frames;
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  pcap_t* file = pcap_open_offline(path.c_str(), errbuf);
  if (file == nullptr) {
    ADD_FAILURE() << errbuf;
    return frames;
  }
  *linkType = pcap_datalink(file);
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  while (pcap_next_ex(file, &header, &data) == 1) frames.emplace_back(data, data + header->caplen);
  pcap_close(file);
  return frames;
}

TEST(CaptureRecordingWindowsTest, TheFileIsReplacedOnlyOnceTheRecordingStartsAndReadsBackWhole) {
  test::TempDir dir;
  const std::string path = test::FileIn(dir, "evening.pcap");
  const std::string earlier(5000, 'x');
  std::ofstream(path, std::ios::binary) << earlier;
  bool created = true;
  const char* why = nullptr;
  const int fd = platform::OpenForWriting(path.c_str(), &created, &why);
  ASSERT_GE(fd, 0) << why;
  EXPECT_FALSE(created);
  EXPECT_EQ(test::ReadWholeFile(path), earlier) << "opening the file changed it";

  pcap_t* capture = pcap_open_dead(DLT_EN10MB, 65536);
  std::string error;
  std::unique_ptr<CaptureRecording> recording = CaptureRecording::Start(capture, fd, path, &error);
  ASSERT_TRUE(recording) << error;
  std::vector<std::vector<uint8_t>> sent;
  for (int i = 0; i < 3000; ++i) {  // several buffers' worth: some go out when the buffer is full
    test::FrameSpec spec;
    spec.srcPort = static_cast<uint16_t>(40000 + i);
    spec.payload = std::vector<uint8_t>(static_cast<size_t>(i % 500), static_cast<uint8_t>(i));
    sent.push_back(test::BuildUdpFrame(spec));
    pcap_pkthdr header{};
    header.ts = {1'700'000'000 + i, 0};
    header.caplen = header.len = static_cast<bpf_u_int32>(sent.back().size());
    recording->Write(&header, sent.back().data());
  }
  recording->Flush();
  int linkType = -1;
  EXPECT_EQ(FramesOf(path, &linkType), sent);
  EXPECT_EQ(linkType, DLT_EN10MB);
  recording.reset();
  EXPECT_EQ(FramesOf(path, &linkType), sent) << "the end wrote more";
  pcap_close(capture);
}

}  // namespace
}  // namespace vantor
