// Tells when the capture itself lost packets, so a loss line of that period is not taken at face value.
#include "capture/capture_drops.h"

#include "capture/capture.h"
#include "capture/capture_recording.h"
#include "records/capture_records.h"
#include "records/record_sink.h"

namespace vantor {

bool CaptureDropWatch::Due(const timeval& frameTime) {
  if (!started_) {
    started_ = true;
    lastLook_ = frameTime.tv_sec;
    return true;  // drops while the capture waited for its first frame are told at once
  }
  // A clock stepped back must not silence the watch for as long as it stepped.
  return frameTime.tv_sec - lastLook_ >= 1 || frameTime.tv_sec < lastLook_;
}

uint32_t CaptureDropWatch::Take(const pcap_stat& counters, const timeval& frameTime) {
  covered_ = frameTime.tv_sec > lastLook_ ? static_cast<long>(frameTime.tv_sec - lastLook_) : 1;
  lastLook_ = frameTime.tv_sec;
  // Unsigned differences: a counter that wrapped still gives the packets dropped since.
  const uint32_t dropped = static_cast<uint32_t>(counters.ps_drop - last_.ps_drop) +
                           static_cast<uint32_t>(counters.ps_ifdrop - last_.ps_ifdrop);
  last_ = counters;
  return dropped;
}

void TakeCapturedFrame(u_char* user, const pcap_pkthdr* header, const u_char* frame) {
  LiveCapture& live = *reinterpret_cast<LiveCapture*>(user);
  CaptureDropWatch& watch = live.drops;
  CaptureRecording* recording = TheCaptureRecording();
  if (watch.Due(header->ts)) {
    pcap_stat counters{};
    // pcap_stats asks the kernel for its counters: no waiting on the network, once a second at most.
    if (pcap_stats(live.capture, &counters) == 0) {
      const uint32_t dropped = watch.Take(counters, header->ts);
      if (dropped > 0 && live.output != nullptr)
        live.output->Publish(CaptureDrops{header->ts, dropped, watch.SecondsCovered()});
    }
    // The saved capture stays within a second of the live one.
    if (recording != nullptr) recording->Flush();
  }
  // A recording is the player's evidence of their own matches, not a copy of everyone's traffic: it keeps
  // only what the analysis took as the game's.
  if (HandleFrame(live.linkType, header, frame, live.sink) && recording != nullptr) recording->Write(header, frame);
}

}  // namespace vantor
