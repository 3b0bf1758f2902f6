// The orderly end the first termination signal or console event asks for, shared by the two sides of
// the terminal seam (terminal_posix.cpp, terminal_windows.cpp).
#pragma once

namespace vantor::platform {

// Asks for the orderly end: wakes whoever EndInOrderOnSignals named and returns true, the first time
// only; false when nobody is named or the end was asked for already (the caller then ends the program at
// once). Safe in a signal handler and on any thread: it touches lock-free atomics alone.
bool RequestOrderlyEnd();

}  // namespace vantor::platform
