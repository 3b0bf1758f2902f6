// Time texts, latency dots, the feature list and the language test that every part of the monitor uses.
#pragma once

#include <sys/time.h>

#include <cstddef>

namespace vantor {

// Size every caller gives a time text buffer.
inline constexpr size_t kTimeTextSize = 50;

// Time text formats.
enum TimeFormat : int {
  kTimeWithMicros = 0,  // local "%H:%M:%S.uuuuuu"
  kLocalDateTime = 1,   // local "%Y/%m/%d %H:%M:%S"
  kUtcDateTime = 2,     // UTC "%Y/%m/%d %H:%M:%S"
  kLocalClock = 3,      // local "%H:%M:%S"
};

// Writes tv in the given format into buf (at least kTimeTextSize bytes) and returns buf.
// An unknown format leaves buf untouched.
char* FormatTimeText(char* buf, timeval tv, int type);

// The current local clock time as "%H:%M:%S".
char* ClockTextNow(char* buf);

// The coloured latency dot for a latency in milliseconds.
const char* LatencyDot(int latency);

// Prints one coloured "." for a latency in milliseconds.
void PrintLatencyDot(int latency);

// Prints the feature list with a sample dot of each colour and the failure mark, no final newline.
void PrintFeatureList();

// True when the player's system is set to Simplified Chinese. Asked anew at every call.
bool SystemSpeaksChinese();

}  // namespace vantor
