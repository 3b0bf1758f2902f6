// Key and line input from the player's terminal, and the terminal's restore on every way out.
#pragma once

#include <cstddef>

namespace vantor::platform {

// Reads one key without echo and without waiting for Enter (one byte when standard input is not a
// terminal). Returns the key's byte, or -1 at end of input. The terminal's mode is changed only while the
// monitor is in its foreground: a background job waits until the player brings it back (fg).
int ReadKey();

// Reads one line of ordinary echoed input into buf (cut to fit, newline removed). Returns false at end
// of input with nothing read.
bool ReadLine(char* buf, size_t size);

// From here on every key or line read, the ones waiting now too, ends as at the end of input: the
// keyboard thread then ends, so the monitor can end in order.
void StopKeyReads();
// Takes that back, for a monitor started again in the same process.
void AllowKeyReads();

// Prints "Press any key to continue . . ." and waits for one key; returns at once at end of input and
// in the background.
void PauseForKey();

// For the thread that reads keys while the monitor captures: job control would stop the whole process,
// capture and all, when that thread reads the terminal (SIGTTIN) or changes its mode (SIGTTOU) while the
// monitor runs in the background. This thread holds both signals back, so those calls fail instead of
// stopping the monitor, and ReadKey and ReadLine wait for the foreground.
void KeepRunningInBackground();

// Makes sure the terminal is put back in its normal mode at exit and on SIGINT, SIGTERM
// and SIGHUP, which end the program at once until EndInOrderOnSignals is called. Call from the main thread
// before any other thread starts; the other threads then leave these signals to it.
void InstallTerminalRestore();

// From here on the first SIGINT, SIGTERM or SIGHUP asks the program to end in order: it calls
// wake(context) from the signal handler (so wake must be async-signal-safe, as pcap_breakloop is) and
// EndRequested() turns true. A second one, while that ending runs, puts the terminal back and ends the
// program at once, as the first did before. A null wake lets go of the context: from then on every such
// signal ends the program at once.
void EndInOrderOnSignals(void (*wake)(void* context), void* context);

// True once one of those signals has asked for the orderly end.
bool EndRequested();

// Blocks or unblocks SIGINT, SIGTERM and SIGHUP in the calling thread. Threads inherit the mask they are
// created with, so start-up blocks them around thread creation to keep them on the main thread.
void BlockTerminationSignals();
void UnblockTerminationSignals();

}  // namespace vantor::platform
