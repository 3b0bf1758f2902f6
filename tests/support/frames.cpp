// Capture headers for crafted frames, and delivery through the capture callback as the capture thread does.
#include "support/frames.h"

#include "capture/capture.h"
#include "support/test_tracker.h"

namespace vantor::test {

pcap_pkthdr HeaderFor(size_t size, int64_t seconds, int64_t micros) {
  pcap_pkthdr header{};
  header.ts.tv_sec = static_cast<time_t>(seconds);
  header.ts.tv_usec = static_cast<suseconds_t>(micros);
  header.caplen = static_cast<bpf_u_int32>(size);
  header.len = static_cast<bpf_u_int32>(size);
  return header;
}

void Deliver(const std::vector<uint8_t>& frame, int64_t seconds, int64_t micros) {
  pcap_pkthdr header = HeaderFor(frame.size(), seconds, micros);
  TestTracker& tracker = CurrentTestTracker();
  const DatagramSink sink = tracker->AsDatagramSink();
  HandleFrame(tracker.linkType, &header, frame.data(), sink);
}

void DeliverUdp(const FrameSpec& spec, int64_t seconds, int64_t micros) {
  Deliver(BuildUdpFrame(spec), seconds, micros);
}

}  // namespace vantor::test
