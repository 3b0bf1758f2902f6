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

// True when standard input can never bring a key or an answer: it is closed, or the null device (a
// service's input). The monitor then asks nothing: a question would wait for nobody.
bool NoOneCanType();

// From here on every key or line read, the ones waiting now too, ends as at the end of input: the
// keyboard thread then ends, so the monitor can end in order.
void StopKeyReads();
// Takes that back, for a monitor started again in the same process.
void AllowKeyReads();

// Prints "Press any key to continue . . ." and waits for one key; returns at once at end of input and
// in the background.
void PauseForKey();

// The program's last step: where its console window closes as it ends (on Windows, a window that is the
// program's alone, as a double click starts it), "Press any key to continue . . ." and a key first, so
// that the player can read why it ended; not after an end that paused already, nor once the window is
// closing. Nothing anywhere else: a terminal, a pipe, a service or a test never waits.
void HoldOwnWindowOpen();

// For the thread that reads keys while the monitor captures: job control would stop the whole process,
// capture and all, when that thread reads the terminal (SIGTTIN) or changes its mode (SIGTTOU) while the
// monitor runs in the background. This thread holds both signals back, so those calls fail instead of
// stopping the monitor, and ReadKey and ReadLine wait for the foreground.
void KeepRunningInBackground();

// Makes sure the terminal is put back in its normal mode at exit and on SIGINT, SIGTERM
// and SIGHUP, which end the program at once until EndInOrderOnSignals is called. Call from the main thread
// before any other thread starts; the other threads then leave these signals to it. On Windows it also
// turns the console's QuickEdit off until then: a click into the window would start a selection, which
// holds every write to the console while it lasts.
void InstallTerminalRestore();

// Puts the terminal back now, as the exit would.
void RestoreTerminal();

// From here on the first SIGINT, SIGTERM or SIGHUP asks the program to end in order: it calls
// wake(context) from the signal handler (so wake must be async-signal-safe, as pcap_breakloop is) and
// EndRequested() turns true. A second one, while that ending runs, puts the terminal back and ends the
// program at once, as the first did before. A null wake lets go of the context: from then on every such
// signal ends the program at once.
void EndInOrderOnSignals(void (*wake)(void* context), void* context);

// True once one of those signals has asked for the orderly end.
bool EndRequested();

// Standard output or standard error lost its reader (a write failed with EPIPE: the pipe into `head` or
// `jq` has ended): asks for the orderly end as the first termination signal does, so that the match in
// progress is still logged. Nothing when the orderly end is not set up (a replay, which SIGPIPE ends) or
// was asked for already. Any thread.
void EndInOrderWithoutReader();

// Ends the program at once with status, the terminal put back in its normal mode (a window of its own held
// open first, as HoldOwnWindowOpen does): for an end that cannot wait for threads still held by an output
// (no destructor or exit handler runs).
[[noreturn]] void EndProgramNow(int status);

// Blocks or unblocks SIGINT, SIGTERM and SIGHUP in the calling thread. Threads inherit the mask they are
// created with, so start-up blocks them around thread creation to keep them on the main thread.
void BlockTerminationSignals();
void UnblockTerminationSignals();

}  // namespace vantor::platform
