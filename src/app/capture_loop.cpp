// The live owner loop: a wait on the capture and the tracker's mailbox, pcap_dispatch, ticks on a steady clock.
#include "app/capture_loop.h"

#include <chrono>

#include "app/local_inference.h"
#include "capture/capture.h"
#include "capture/capture_drops.h"
#include "platform/adapter_presence.h"
#include "platform/clock.h"
#include "platform/terminal.h"

namespace vantor {
namespace {

using Steady = std::chrono::steady_clock;

constexpr auto kTickEvery = std::chrono::seconds(1);
constexpr int kPromptLookMs = 50;
// Frames taken in one go: a flood keeps the capture busy without end, and the end request, the mailbox
// and the tick are looked at between goes.
constexpr int kFramesPerDispatch = 256;

}  // namespace

CaptureLoopEnd RunCaptureLoop(pcap_t* capture, const char* adapter, MatchTracker& tracker,
                              const std::stop_token& stop, bool learnLocalAddresses) {
  const std::stop_callback wakeOnStop(stop, [&tracker] { tracker.MessageWaiting().Raise(); });
  LocalAddressLearning learning(tracker.AsDatagramSink());
  LiveCapture live;
  live.capture = capture;
  live.linkType = pcap_datalink(capture);
  live.sink = learnLocalAddresses ? learning.AsDatagramSink() : tracker.AsDatagramSink();
  live.output = &tracker.Output();
  const bool watchPresence = !platform::AdapterGone(adapter);
  char error[PCAP_ERRBUF_SIZE] = {};
  // Frames are taken as far as they have arrived; the waiting is beside the mailbox.
  if (pcap_setnonblock(capture, 1, error) < 0) return CaptureLoopEnd::kCaptureFailed;
  const platform::Waitable frames = CaptureWaitable(capture);
  // Ticks follow a steady clock, so a wall clock set back does not hold them up; each tick is told the
  // wall clock's time.
  Steady::time_point nextTick = Steady::now();
  while (!platform::EndRequested() && !stop.stop_requested()) {
    const Steady::time_point now = Steady::now();
    if (now >= nextTick) {
      tracker.Tick(platform::Now());
      nextTick = now + kTickEvery;
      if (watchPresence && platform::AdapterGone(adapter)) return CaptureLoopEnd::kAdapterGone;
    }
    const auto untilTick = std::chrono::ceil<std::chrono::milliseconds>(nextTick - now).count();
    const platform::WaitOutcome ready = tracker.MessageWaiting().WaitBeside(frames, static_cast<int>(untilTick));
    if (ready.failed) return CaptureLoopEnd::kCaptureFailed;
    if (ready.raised) tracker.TakeMessages();
    if (ready.capture) {
      const int taken =
          pcap_dispatch(capture, kFramesPerDispatch, TakeCapturedFrame, reinterpret_cast<u_char*>(&live));
      if (taken < 0) return CaptureLoopEnd::kCaptureFailed;
      if (taken > 0) tracker.PublishView();
    }
  }
  return CaptureLoopEnd::kStopRequested;
}

void WaitForOpenPrompt(MatchTracker& tracker) {
  tracker.TakeMessages();
  while (tracker.View().playerTyping && !platform::EndRequested()) {
    tracker.MessageWaiting().WaitMs(kPromptLookMs);
    tracker.TakeMessages();
  }
}

void WakeCaptureLoop(void* tracker) { static_cast<MatchTracker*>(tracker)->MessageWaiting().Raise(); }

}  // namespace vantor
