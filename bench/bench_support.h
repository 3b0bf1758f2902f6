// Shared pieces of the benchmarks: a console sink that drops everything, crafted frames, session set-up.
#pragma once

#include <pcap/pcap.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/console_out.h"
#include "support/test_tracker.h"
#include "traffic/udp_frame.h"

namespace vantor::bench {

inline constexpr const char* kLocalAddress = "198.18.7.1";
inline constexpr const char* kRemoteAddress = "198.19.0.2";
inline constexpr int64_t kCaptureStartSeconds = 1'700'000'000;

// Console output goes nowhere, but is still formatted: its cost is part of the path being measured.
class NullSink : public console::OutputSink {
 public:
  void Write(console::Stream, std::string_view text) override { bytes_ += text.size(); }
  size_t Bytes() const { return bytes_; }

 private:
  size_t bytes_ = 0;
};

// Installs the null sink for its lifetime and builds a fresh tracker: this machine's addresses as a live
// capture would list them (IPv4 and a link-local IPv6), built-in speed servers, Ethernet capture, no scan.
class BenchSession {
 public:
  BenchSession();
  ~BenchSession();
  BenchSession(const BenchSession&) = delete;
  BenchSession& operator=(const BenchSession&) = delete;

 private:
  NullSink sink_;
  test::TestTracker tracker_;
};

// A captured frame whose payload the benchmark rewrites in place between deliveries.
struct CraftedFrame {
  std::vector<uint8_t> bytes;
  size_t payloadOffset = 0;
  pcap_pkthdr header{};

  explicit CraftedFrame(const traffic::FrameSpec& spec);
  uint8_t* Payload() { return bytes.data() + payloadOffset; }
  void SetTime(int64_t micros);
  // Hands the frame through the capture's decoding to the tracker, as the capture does.
  void Deliver();
};

void PutBe16(uint8_t* at, uint16_t value);
void PutBe24(uint8_t* at, uint32_t value);
void PutBe32(uint8_t* at, uint32_t value);
void PutLe16(uint8_t* at, uint16_t value);

}  // namespace vantor::bench
