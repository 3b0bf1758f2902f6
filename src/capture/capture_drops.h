// The capture's own losses: packets the kernel or the adapter dropped before the monitor saw them.
#pragma once

#include <pcap/pcap.h>
#include <sys/time.h>

#include <cstdint>

#include "capture/capture.h"
#include "records/record_sink.h"

namespace vantor {

// Looks at the drop counters once a second of capture time and tells how many were dropped since the
// look before. Capture thread only; frames pay one comparison of their time.
class CaptureDropWatch {
 public:
  // True when a second or more of capture time has passed since the last look (the first frame only
  // starts the clock).
  bool Due(const timeval& frameTime);

  // Takes the counters as pcap_stats now gives them, at frameTime; returns the packets dropped (by the
  // kernel's capture buffer and by the adapter) since the previous look, or since the capture was opened
  // (its counters start at 0). The 32-bit counters may wrap between two looks.
  uint32_t Take(const pcap_stat& counters, const timeval& frameTime);

  // Whole seconds the last Take covered.
  long SecondsCovered() const { return covered_; }

 private:
  bool started_ = false;
  time_t lastLook_ = 0;
  long covered_ = 0;
  pcap_stat last_{};
};

// What the live capture's callback works with.
struct LiveCapture {
  pcap_t* capture = nullptr;
  int linkType = 0;
  DatagramSink sink;
  RecordOutput* output = nullptr;  // where CaptureDrops goes
  CaptureDropWatch drops;
};

// pcap_dispatch callback of the live capture (user is the LiveCapture): every frame goes to HandleFrame,
// and the game's traffic among them to the recording (-w), if any; once a second it reads the capture's
// counters, publishes CaptureDrops when packets were dropped, and flushes the recording.
void TakeCapturedFrame(u_char* user, const pcap_pkthdr* header, const u_char* frame);

}  // namespace vantor
