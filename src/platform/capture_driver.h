// Making the capture driver's libraries reachable before the first live capture call.
#pragma once

namespace vantor::platform {

// On Windows: loads Npcap's Packet.dll and wpcap.dll from its folder (System32\Npcap) by their full paths,
// the folder and System32 alone searched for what they need, and leaves the process's library search
// path as it was; so the program starts without Npcap and says what is missing only when it is asked to
// capture live. False once the failure has been told on standard error (exit status 1).
// Elsewhere the capture library is linked in: nothing to do, true.
bool LoadCaptureDriver();

// Whether a live capture hands over each frame as it arrives (Npcap's immediate mode: the monitor waits
// on the driver's event, which fires per frame) rather than in blocks within the delivery delay (Linux's
// packet ring, where immediate mode costs about twenty times the CPU per packet).
bool CaptureHandsOverEachFrame();

}  // namespace vantor::platform
