// Fuzz target: captured frames through the decoder and everything it hands datagrams to, and through the
// capture file filter, whose quick test must never disagree with the compiled filter.
#include <pcap/pcap.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "capture/byte_reader.h"
#include "capture/capture.h"
#include "capture/file_filter.h"
#include "console/console_out.h"
#include "frame_input.h"
#include "location/lookup_tool.h"
#include "match/match_session.h"
#include "support/capture_file.h"
#include "support/fake_clock.h"
#include "support/session_reset.h"

namespace {

using vantor::ByteReader;

class NullSink final : public vantor::console::OutputSink {
 public:
  void Write(vantor::console::Stream, std::string_view) override {}
};

constexpr int64_t kFirstFrameSeconds = 1'700'000'000;
constexpr size_t kRequestIndexOffset = 17;

vantor::test::FakeClock* g_clock = nullptr;

constexpr size_t kLinkChoices = sizeof vantor::fuzz::kFrameLinkTypes / sizeof vantor::fuzz::kFrameLinkTypes[0];
// The capture file filter for each link choice a capture file can have (nullptr for the others).
std::unique_ptr<vantor::FileCaptureFilter> g_fileFilters[kLinkChoices];

// The filter as the analysis of a capture file of the link type prepares it.
std::unique_ptr<vantor::FileCaptureFilter> FileFilterFor(int linkType) {
  if (vantor::LinkHeaderLength(linkType) < 0) return nullptr;
  char folder[] = "/tmp/vantor-fuzz-filter-XXXXXX";
  const std::string path = mkdtemp(folder) != nullptr ? std::string(folder) + "/empty.pcap" : "";
  auto filter = std::make_unique<vantor::FileCaptureFilter>();
  std::string error;
  // A file that stores raw IP as 101 opens as this platform's raw IP number.
  const int openedAs = linkType == vantor::kLinkRawIpFile ? vantor::kLinkRawIp : linkType;
  const bool ready = !path.empty() && vantor::test::InitFilterForLinkType(filter.get(), openedAs, path, &error);
  unlink(path.c_str());
  rmdir(folder);
  if (!ready) {
    std::fprintf(stderr, "fuzz_frame: filter for link type %d: %s\n", linkType, error.c_str());
    std::abort();
  }
  return filter;
}

void CheckFileFilter(const pcap_pkthdr& header, const uint8_t* frame, uint8_t settings) {
  const vantor::FileCaptureFilter* filter = g_fileFilters[settings & vantor::fuzz::kSettingLinkMask].get();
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
  static NullSink sink;
  vantor::console::SetOutputSink(&sink);
  // Sleeps at a match start return at once; the clock only moves forward.
  static vantor::test::FakeClock clock(kFirstFrameSeconds);
  g_clock = &clock;
  // A folder that does not exist: the location lookup finds no tool to start.
  vantor::SetLookupToolFolder("/nonexistent/vantor-fuzz-iparea");
  for (size_t i = 0; i < kLinkChoices; ++i) g_fileFilters[i] = FileFilterFor(vantor::fuzz::kFrameLinkTypes[i]);
}

void StartInput(uint8_t settings) {
  g_clock->Set(kFirstFrameSeconds);
  vantor::test::ResetMatchSession();
  vantor::test::ResetSpeedSurvey();
  vantor::g_bScanServer = 0;  // no scan threads
  vantor::g_bInputMode = (settings & vantor::fuzz::kSettingInputMode) != 0 ? 1 : 0;
  vantor::g_nNetCardType = vantor::fuzz::kFrameLinkTypes[settings & vantor::fuzz::kSettingLinkMask];
  setenv("LANG", (settings & vantor::fuzz::kSettingChinese) != 0 ? "zh_CN.UTF-8" : "C.UTF-8", 1);
  vantor::AddLocalAddress("198.18.7.1");
  vantor::AddLocalAddress("fd00:198:18::1");
}

// Request times live in a 64 MiB table that is too large to clear for every input: only the entries
// this input's frames can have set are put back to 0, so every input starts from the same table.
void ForgetRequestTimes(const pcap_pkthdr& header, const uint8_t* frame) {
  vantor::Datagram datagram{};
  if (vantor::DecodeFrame(vantor::g_nNetCardType.load(), &header, frame, &datagram) != vantor::DecodeResult::kOk)
    return;
  const ByteReader payload{datagram.payload,
                           datagram.payloadLength > 0 ? static_cast<size_t>(datagram.payloadLength) : 0};
  uint32_t index = 0;
  if (payload.be24(kRequestIndexOffset, &index)) vantor::RequestTimeSet(index, 0);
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
    // Each frame in a buffer of its own size, so a read past its end is caught, not served by the next.
    std::unique_ptr<uint8_t[]> own(new uint8_t[header.caplen]);
    std::copy(frame, frame + header.caplen, own.get());
    CheckFileFilter(header, own.get(), settings);
    vantor::packet_handler(nullptr, &header, own.get());
  });
  ForEachRecord(input, ForgetRequestTimes);
  return 0;
}
