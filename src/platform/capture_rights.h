// What a player does so that the monitor may capture: root or a capability on Linux, Npcap's consent on
// Windows. The texts that tell it.
#pragma once

namespace vantor::platform {

// For the help text: the sentence, ending in a blank, with its line break where the help's lines break.
const char* CaptureRightsHelp();

// Why an adapter refused the trial open for lack of those rights, in a few words.
const char* CaptureRightsNeeded();

// Tells on standard error, in Chinese or English, how to get them; program is the monitor's path as it
// was started.
void ExplainMissingCaptureRights(const char* program, bool chinese);

}  // namespace vantor::platform
