// What a player does so that the monitor may capture: root or a capability on Linux, Npcap's consent on
// Windows. The texts that tell it.
#pragma once

namespace vantor::platform {

// For the help text: the sentence, ending in a blank, with its line break where the help's lines break.
const char* CaptureRightsHelp();

// Why an adapter refused the trial open for lack of those rights, in a few words of Chinese or English.
const char* CaptureRightsNeeded(bool chinese);

// Whether an adapter just listed refused its activation (a libpcap status) for lack of those rights.
// On Linux that is PCAP_ERROR_PERM_DENIED alone. Npcap restricted to administrators says so too, but
// after a refused UAC prompt its open fails as "No such device" (PCAP_ERROR_NO_SUCH_DEVICE, Npcap's
// issue 587): for an adapter Npcap has just listed, to a process that is not elevated, that is the same
// refusal.
bool RefusedForCaptureRights(int activationStatus);

#if defined(_WIN32)
// The Windows rule above with the system's answers given: whether Npcap lets only administrators
// capture, and whether this process runs elevated.
bool RefusedForCaptureRights(int activationStatus, bool npcapForAdministratorsOnly, bool elevated);

// Whether Npcap was installed to let only administrators capture (its AdminOnly setting).
bool NpcapForAdministratorsOnly();
#endif

// Tells on standard error, in Chinese or English, how to get them; program is the monitor's path as it
// was started.
void ExplainMissingCaptureRights(const char* program, bool chinese);

}  // namespace vantor::platform
