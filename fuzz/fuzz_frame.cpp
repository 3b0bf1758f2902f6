// Fuzz target: captured frames through the decoder and everything it hands datagrams to, and through the
// capture file filter, whose quick test must never disagree with the compiled filter.
#include <pcap/pcap.h>
#include <sanitizer/asan_interface.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "capture/capture.h"
#include "capture/file_filter.h"
#include "frame_input.h"
#include "match/match_tracker.h"
#include "net/local_addresses.h"
#include "net/byte_reader.h"
#include "quiet_process.h"
#include "support/test_tracker.h"
#include "support/capture_file.h"
#include "support/fake_clock.h"
#include "support/session_reset.h"

namespace {

using vantor::ByteReader;

constexpr int64_t kFirstFrameSeconds = 1'700'000'000;

vantor::test::FakeClock* fakeClock = nullptr;

constexpr size_t kLinkChoices = sizeof vantor::fuzz::kFrameLinkTypes / sizeof vantor::fuzz::kFrameLinkTypes[0];
// The capture file filter for each link choice a capture file can have (nullptr for the others).
std::unique_ptr<vantor::FileCaptureFilter> fileFilters[kLinkChoices];

// The filter as the analysis of a capture file of the link type prepares it.
std::unique_ptr<vantor::FileCaptureFilter> FileFilterFor(int linkType) {
  if (vantor::LinkHeaderLength(linkType) < 0) return nullptr;
  char folder[] = "/tmp/vantor-fuzz-filter-XXXXXX";
  const std::string path = mkdtemp(folder) != nullptr ? std::string(folder) + "/empty.pcap" : "";
  auto filter = std::make_unique<vantor::FileCaptureFilter>();
  std::string error;
  const bool ready = !path.empty() && vantor::test::InitFilterForLinkType(filter.get(), linkType, path, &error);
  unlink(path.c_str());
  rmdir(folder);
  if (!ready) {
    std::fprintf(stderr, "fuzz_frame: filter for link type %d: %s\n", linkType, error.c_str());
    std::abort();
  }
  return filter;
}

void CheckFileFilter(const pcap_pkthdr& header, const uint8_t* frame, uint8_t settings) {
  const vantor::FileCaptureFilter* filter = fileFilters[vantor::fuzz::LinkChoice(settings)].get();
  if (filter == nullptr) return;
  const vantor::FilterVerdict quick = filter->QuickVerdict(&header, frame);
  if (quick == vantor::FilterVerdict::kAskCompiledFilter) return;
  if ((quick == vantor::FilterVerdict::kPass) != filter->CompiledFilterPasses(&header, frame)) {
    std::fprintf(stderr, "fuzz_frame: the quick filter test says %s, the compiled filter the opposite\n",
                 quick == vantor::FilterVerdict::kPass ? "pass" : "drop");
    std::abort();
  }
}

void SetUpOnce() {
  vantor::fuzz::SetUpQuietProcess();
  // Sleeps at a match start return at once; the clock only moves forward.
  static vantor::test::FakeClock clock(kFirstFrameSeconds);
  fakeClock = &clock;
  for (size_t i = 0; i < kLinkChoices; ++i) fileFilters[i] = FileFilterFor(vantor::fuzz::kFrameLinkTypes[i]);
}

// One tracker for the whole run, put back to a fresh tracker's state before each input: a tracker made
// per input would map and unmap its request table every time, which the sanitizers make slow.
vantor::test::TestTracker* tracker = nullptr;

void StartInput(uint8_t settings) {
  fakeClock->Set(kFirstFrameSeconds);
  vantor::test::ResetMatchSession();
  vantor::test::ResetSpeedSurvey();
  static vantor::test::TestTracker theTracker;
  tracker = &theTracker;
  (*tracker)->ForgetEveryStation();  // and their request times: only the pages the input before wrote
  (*tracker)->ChangeSettings(vantor::TrackerSettings{.scanServers = false});  // no scan threads
  (*tracker)->Tell(vantor::tell::PlayerTyping{(settings & vantor::fuzz::kSettingPlayerTyping) != 0});
  (*tracker)->TakeMessages();
  tracker->linkType = vantor::fuzz::kFrameLinkTypes[vantor::fuzz::LinkChoice(settings)];
  setenv("LANG", (settings & vantor::fuzz::kSettingChinese) != 0 ? "zh_CN.UTF-8" : "C.UTF-8", 1);
  vantor::AddLocalAddress("198.18.7.1");
  vantor::AddLocalAddress("fd00:198:18::1");
}

// Each frame is handed on alone in a buffer whose bytes around it are poisoned, so a read past either end is
// caught, not served by the next frame. One buffer for all frames: a heap buffer per frame would cost more
// than the frame's analysis.
uint8_t* FrameBufferFor(const uint8_t* frame, size_t length) {
  // Room for the longest record, and 8-byte granules of poison on either side.
  alignas(8) static uint8_t buffer[8 + 0x10000 + 8];
  static size_t unpoisoned = (ASAN_POISON_MEMORY_REGION(buffer, sizeof buffer), 0);
  uint8_t* const own = buffer + 8;
  ASAN_POISON_MEMORY_REGION(own, unpoisoned);
  ASAN_UNPOISON_MEMORY_REGION(own, length);
  unpoisoned = length;
  std::copy(frame, frame + length, own);
  return own;
}

template <typename EachFrame>
void ForEachRecord(const ByteReader& input, EachFrame each) {
  size_t at = 1;
  int64_t micros = kFirstFrameSeconds * 1'000'000;
  uint16_t step = 0;
  uint16_t length = 0;
  while (input.be16(at, &step) && input.be16(at + 2, &length)) {
    at += vantor::fuzz::kRecordHeaderSize;
    const size_t available = input.size - at;
    const size_t captured = length < available ? length : available;
    micros += static_cast<int64_t>(step) * 1000;
    pcap_pkthdr header{};
    header.ts.tv_sec = static_cast<time_t>(micros / 1'000'000);
    header.ts.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
    header.caplen = static_cast<bpf_u_int32>(captured);
    header.len = length;
    each(header, input.data + at);
    at += captured;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (SetUpOnce(), true);
  (void)ready;
  const ByteReader input{data, size};
  uint8_t settings = 0;
  if (!input.u8(0, &settings)) return 0;
  StartInput(settings);
  ForEachRecord(input, [settings](const pcap_pkthdr& header, const uint8_t* frame) {
    uint8_t* own = FrameBufferFor(frame, header.caplen);
    CheckFileFilter(header, own, settings);
    const vantor::DatagramSink sink = (*tracker)->AsDatagramSink();
    vantor::HandleFrame(tracker->linkType, &header, own, sink);
  });
  return 0;
}
