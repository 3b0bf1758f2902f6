// The live monitor's owner loop: the capture, the tracker's messages and its ticks, all on one thread.
#pragma once

#include <pcap/pcap.h>

#include <stop_token>

#include "match/match_tracker.h"

namespace vantor {

enum class CaptureLoopEnd {
  kStopRequested,  // Ctrl-C, SIGTERM or SIGHUP asked for the orderly end
  kCaptureFailed,  // the capture failed (the adapter went away): pcap_geterr says why
  kAdapterGone,    // the adapter is no longer there, though the capture did not fail
};

// Runs the tracker on this thread until the end is requested (a termination signal, or stop), or the
// capture fails: every frame goes to the tracker as it is captured, each message as it arrives, and a
// tick once a second. Waits in poll on the capture and the tracker's messages together, so nothing is
// late for the other. At each tick it also makes sure that the adapter (its system name) is still there,
// when the system knew it by that name at the start (the capture library's `any` it never does).
// With learnLocalAddresses, the local address list is learned from the game's own requests as they come
// (see LocalAddressLearning), before the tracker sees them.
CaptureLoopEnd RunCaptureLoop(pcap_t* capture, const char* adapter, MatchTracker& tracker,
                              const std::stop_token& stop = {}, bool learnLocalAddresses = false);

// The capture has ended: waits, taking the player's answers, until the player is done with a prompt that
// is open, so that the match's end gets its line with the answer in it. A stop request ends the wait.
void WaitForOpenPrompt(MatchTracker& tracker);

// The signal handler's way to wake the loop (context is the tracker): raises its wake signal.
void WakeCaptureLoop(void* tracker);

}  // namespace vantor
