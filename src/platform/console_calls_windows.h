// The console calls whose answers decide how the monitor treats its window (its modes, whether it is the
// program's alone), in one table a test can replace: wine's console keeps no modes and is never a
// process's alone, so a test names the answers a Windows console gives. Windows only.
#pragma once

#include <windows.h>

namespace vantor::platform {

struct ConsoleCalls {
  BOOL(WINAPI* getMode)(HANDLE, LPDWORD);
  BOOL(WINAPI* setMode)(HANDLE, DWORD);
  DWORD(WINAPI* processList)(LPDWORD, DWORD);
};

// The calls in use: the system's, unless a test set others.
const ConsoleCalls& Console();

// Puts calls in place of the system's (a test's); nullptr brings the system's back.
void SetConsoleCalls(const ConsoleCalls* calls);

// Whether the program's end should wait for a key: the console window is this program's alone (started
// by a double click, the window closes as the program ends), its input and output are that console, and
// the end did not just pause already. A terminal the program was started from, a pipe, a service or a
// test never wait.
bool WindowClosesWithTheProgram();

}  // namespace vantor::platform
