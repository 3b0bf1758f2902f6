// The live fixture itself: injected frames reach a capture on the monitor's end in both directions.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "capture/startup.h"
#include "support/frame_injector.h"
#include "support/frames.h"
#include "support/netns.h"

namespace vantor::test {
namespace {

// A capture on the monitor's end, opened as the monitor opens it, inside the monitor namespace.
class MonitorEndCapture {
 public:
  explicit MonitorEndCapture(const std::string& ns) {
    RunInNamespace(ns, [this] {
      char errbuf[PCAP_ERRBUF_SIZE] = {};
      handle_ = OpenAdapter("mon0", errbuf);
      return 0;
    });
    if (handle_ == nullptr) return;
    char filter[512];
    BuildCaptureFilter(filter, sizeof filter);
    bpf_program program{};
    if (pcap_compile(handle_, &program, filter, 1, PCAP_NETMASK_UNKNOWN) == 0) {
      pcap_setfilter(handle_, &program);
      pcap_freecode(&program);
    }
    pcap_setnonblock(handle_, 1, nullptr);
  }
  ~MonitorEndCapture() {
    if (handle_ != nullptr) pcap_close(handle_);
  }
  MonitorEndCapture(const MonitorEndCapture&) = delete;
  MonitorEndCapture& operator=(const MonitorEndCapture&) = delete;

  bool ok() const { return handle_ != nullptr; }

  // The next frame the capture passes, within limitMs.
  std::optional<std::vector<uint8_t>> Next(int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      pcap_pkthdr* header = nullptr;
      const u_char* data = nullptr;
      const int got = pcap_next_ex(handle_, &header, &data);
      if (got == 1) return std::vector<uint8_t>(data, data + header->caplen);
      if (got < 0) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
  }

 private:
  pcap_t* handle_ = nullptr;
};

FrameSpec Datagram(const char* src, uint16_t srcPort, const char* dst, uint16_t dstPort,
                   std::vector<uint8_t> payload) {
  FrameSpec spec;
  spec.src = src;
  spec.srcPort = srcPort;
  spec.dst = dst;
  spec.dstPort = dstPort;
  spec.payload = std::move(payload);
  return spec;
}

TEST(FrameInjector, FramesReachTheMonitorsEndFromBothSides) {
  VANTOR_SKIP_UNLESS_ROOT();
  TestNetwork net;
  ASSERT_TRUE(net.ok()) << net.LastError();
  ASSERT_TRUE(net.AddStandardLink()) << net.LastError();
  MonitorEndCapture capture(net.MonitorNamespace());
  ASSERT_TRUE(capture.ok());
  FrameInjector far(net.FarNamespace(), "far0");
  FrameInjector near(net.MonitorNamespace(), "mon0");
  ASSERT_TRUE(far.ok());
  ASSERT_TRUE(near.ok());

  const FrameSpec received = Datagram(kFarHost, 30001, kMonitorAddress, 40000, {0xf1, 0x88, 1, 2, 3});
  const FrameSpec sent = Datagram(kMonitorAddress, 40000, kFarHost, 30001, {0xe6, 0x60, 4, 5});
  FrameSpec filtered = sent;
  filtered.dstPort = 53;  // a service port the capture filter leaves out

  ASSERT_TRUE(far.SendUdp(received));
  EXPECT_EQ(capture.Next(2000), BuildUdpFrame(received));
  ASSERT_TRUE(near.SendUdp(filtered));
  ASSERT_TRUE(near.SendUdp(sent));
  EXPECT_EQ(capture.Next(2000), BuildUdpFrame(sent));
}

TEST(FrameInjector, UnknownInterfaceIsNotOk) {
  VANTOR_SKIP_UNLESS_ROOT();
  TestNetwork net;
  ASSERT_TRUE(net.ok()) << net.LastError();
  FrameInjector injector(net.FarNamespace(), "far0");
  EXPECT_FALSE(injector.ok());
  EXPECT_FALSE(injector.Send({1, 2, 3}));
}

}  // namespace
}  // namespace vantor::test
