// The benchmarks' null console, session set-up and in-place frame editing.
#include "bench_support.h"

#include "capture/capture.h"
#include "match/match_tracker.h"
#include "net/local_addresses.h"
#include "support/frames.h"
#include "support/session_reset.h"
#include "support/session_state.h"

namespace vantor::bench {

BenchSession::BenchSession() {
  console::SetOutputSink(&sink_);
  test::ResetMatchSession();
  test::ResetSpeedSurvey();
  ChangeSetting(&TrackerSettings::scanServers, false);
  AddLocalAddress(kLocalAddress);
  AddLocalAddress("fe80::1");
}

BenchSession::~BenchSession() {
  test::ResetMatchSession();
  test::ResetSpeedSurvey();
  console::SetOutputSink(nullptr);
}

CraftedFrame::CraftedFrame(const traffic::FrameSpec& spec)
    : bytes(traffic::BuildUdpFrame(spec)), payloadOffset(bytes.size() - spec.payload.size()) {
  header = test::HeaderFor(bytes.size(), kCaptureStartSeconds, 0);
}

void CraftedFrame::SetTime(int64_t micros) {
  header.ts.tv_sec = static_cast<time_t>(kCaptureStartSeconds + micros / 1'000'000);
  header.ts.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
}

void CraftedFrame::Deliver() {
  const DatagramSink sink = test::CurrentTracker().AsDatagramSink();
  HandleFrame(kLinkEthernet, &header, bytes.data(), sink);
}

void PutBe16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

void PutBe24(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 16);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value);
}

void PutBe32(uint8_t* at, uint32_t value) {
  PutBe16(at, static_cast<uint16_t>(value >> 16));
  PutBe16(at + 2, static_cast<uint16_t>(value));
}

void PutLe16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace vantor::bench
