// Keys from the console window with ReadConsoleInputW, prompt lines with ReadConsoleW, plain bytes when
// standard input is a pipe or a file; Ctrl-C, Ctrl-Break and closing the window through
// SetConsoleCtrlHandler, leading to the same orderly end as the termination signals on POSIX. The console's
// QuickEdit is off while the monitor runs, and a window that closes with the program waits for a key.
#include "platform/terminal.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console_calls_windows.h"
#include "platform/console_out.h"
#include "platform/orderly_end.h"
#include "platform/wide_text.h"

namespace vantor::platform {
namespace {

constexpr int kEndOfInput = -1;
// How often a read from a pipe looks for a byte or the stop; a pipe handle cannot be waited on.
constexpr DWORD kPipeLookMs = 20;
// Closing the window, logging off or shutting down ends the process once the handler returns (Windows
// allows about five seconds): the handler holds on while the orderly end writes the log.
constexpr DWORD kOrderlyEndMs = 4500;
constexpr int kLongestLine = 1024;

HANDLE Input() { return GetStdHandle(STD_INPUT_HANDLE); }

bool IsConsole(HANDLE in) {
  DWORD mode = 0;
  return in != nullptr && in != INVALID_HANDLE_VALUE && Console().getMode(in, &mode) != 0;
}

constexpr ConsoleCalls kSystemConsole{GetConsoleMode, SetConsoleMode, GetConsoleProcessList};
std::atomic<const ConsoleCalls*> consoleCalls{&kSystemConsole};

// Set once StopKeyReads was called, until AllowKeyReads: every read waits on it beside its input.
HANDLE KeyReadsStopped() {
  static const HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return stopped;
}

bool KeyReadsWereStopped() { return WaitForSingleObject(KeyReadsStopped(), 0) == WAIT_OBJECT_0; }

std::atomic<DWORD> normalMode{0};
std::atomic<bool> rawModeActive{false};
// The input's mode before QuickEdit was turned off, while it is off.
std::atomic<DWORD> modeBeforeQuickEdit{0};
std::atomic<bool> quickEditOff{false};
// Set by PauseForKey: an end that paused already does not pause again.
std::atomic<bool> pausedAlready{false};

// QuickEdit lets a click start a selection, and while text is selected the console holds every write to
// it: the output thread would wait, and the capture behind it. ENABLE_EXTENDED_FLAGS makes the change
// take; every other mode bit stays.
void TurnQuickEditOff() {
  const HANDLE in = Input();
  DWORD mode = 0;
  if (!IsConsole(in) || !Console().getMode(in, &mode)) return;
  if (!Console().setMode(in, (mode | ENABLE_EXTENDED_FLAGS) & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE))) return;
  modeBeforeQuickEdit.store(mode);
  quickEditOff.store(true);
}

void RestoreNormalMode() {
  if (rawModeActive.exchange(false)) Console().setMode(Input(), normalMode.load());
  // QuickEdit back as the player had it (the flag makes the console take its bit).
  if (quickEditOff.exchange(false)) Console().setMode(Input(), modeBeforeQuickEdit.load() | ENABLE_EXTENDED_FLAGS);
}

// Waits for console input or the stop; false for the latter (or a failed wait).
bool WaitForConsoleInput(HANDLE in) {
  const HANDLE waits[2] = {in, KeyReadsStopped()};
  return WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0;
}

// The UTF-8 bytes of a key still to be handed out one by one (keyboard thread only).
std::string pendingKeyBytes;

int NextPendingByte() {
  const int byte = static_cast<unsigned char>(pendingKeyBytes.front());
  pendingKeyBytes.erase(0, 1);
  return byte;
}

int ReadConsoleKey(HANDLE in) {
  if (!pendingKeyBytes.empty()) return NextPendingByte();
  DWORD normal = 0;
  Console().getMode(in, &normal);
  normalMode.store(normal);
  rawModeActive.store(true);
  // No echo and no waiting for Enter; processed input stays, so Ctrl-C still reaches the handler.
  Console().setMode(in, normal & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  int key = kEndOfInput;
  while (WaitForConsoleInput(in)) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(in, &record, 1, &read) || read == 0) break;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const wchar_t typed = record.Event.KeyEvent.uChar.UnicodeChar;
    if (typed == 0) continue;  // a key without a character: shift, an arrow
    pendingKeyBytes = Utf8Text(std::wstring_view(&typed, 1));
    if (!pendingKeyBytes.empty()) key = NextPendingByte();
    break;
  }
  if (rawModeActive.exchange(false)) Console().setMode(in, normal);
  return key;
}

// One byte of a pipe or a file, kEndOfInput at its end or once key reads are stopped.
int ReadByte(HANDLE in) {
  const bool pipe = GetFileType(in) == FILE_TYPE_PIPE;
  for (;;) {
    if (KeyReadsWereStopped()) return kEndOfInput;
    if (pipe) {
      DWORD waiting = 0;
      if (!PeekNamedPipe(in, nullptr, 0, nullptr, &waiting, nullptr)) return kEndOfInput;  // the writer has gone
      if (waiting == 0) {
        WaitForSingleObject(KeyReadsStopped(), kPipeLookMs);
        continue;
      }
    }
    unsigned char byte = 0;
    DWORD read = 0;
    if (!ReadFile(in, &byte, 1, &read, nullptr) || read == 0) return kEndOfInput;
    return byte;
  }
}

bool ReadConsoleLine(HANDLE in, char* buf, size_t size) {
  if (!WaitForConsoleInput(in)) return false;
  DWORD normal = 0;
  Console().getMode(in, &normal);
  Console().setMode(in, normal | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  wchar_t typed[kLongestLine];
  DWORD read = 0;
  const bool any = ReadConsoleW(in, typed, kLongestLine, &read, nullptr) && read > 0;
  Console().setMode(in, normal);
  if (!any) return false;
  std::wstring_view line(typed, read);
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.remove_suffix(1);
  const std::string text = Utf8Text(line);
  const size_t used = size > 0 ? std::min(text.size(), size - 1) : 0;
  std::memcpy(buf, text.data(), used);
  if (size > 0) buf[used] = '\0';
  return true;
}

// The window is going (closed, logoff, shutdown): nobody is left to press a key at the end.
std::atomic<bool> windowGoing{false};

// Runs on a thread Windows starts for the event. The first Ctrl-C or closing of the window asks for the
// orderly end; a second one, while that ending runs, ends the program at once.
BOOL WINAPI OnConsoleControl(DWORD event) {
  const bool going = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (going) windowGoing.store(true);
  if (RequestOrderlyEnd()) {
    if (going) Sleep(kOrderlyEndMs);
    return TRUE;
  }
  RestoreNormalMode();
  return FALSE;  // the system's own handler ends the process
}

}  // namespace

bool NoOneCanType() {
  const HANDLE input = Input();
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return true;
  // A character device that is no console is the null device.
  DWORD mode = 0;
  return GetFileType(input) == FILE_TYPE_CHAR && !GetConsoleMode(input, &mode);
}

int ReadKey() {
  const HANDLE in = Input();
  if (KeyReadsWereStopped()) return kEndOfInput;
  return IsConsole(in) ? ReadConsoleKey(in) : ReadByte(in);
}

bool ReadLine(char* buf, size_t size) {
  const HANDLE in = Input();
  if (KeyReadsWereStopped()) return false;
  if (IsConsole(in)) return ReadConsoleLine(in, buf, size);
  size_t used = 0;
  int byte = 0;
  bool any = false;
  while ((byte = ReadByte(in)) >= 0) {
    any = true;
    if (byte == '\n') break;
    if (used + 1 < size) buf[used++] = static_cast<char>(byte);
  }
  if (used > 0 && buf[used - 1] == '\r') --used;  // a line ended the Windows way
  if (size > 0) buf[used < size ? used : size - 1] = '\0';
  return any;
}

void PauseForKey() {
  pausedAlready.store(true);
  console::Print("Press any key to continue . . . ");
  ReadKey();
  console::Print("\n");
}

const ConsoleCalls& Console() { return *consoleCalls.load(); }

void SetConsoleCalls(const ConsoleCalls* calls) { consoleCalls.store(calls != nullptr ? calls : &kSystemConsole); }

bool WindowClosesWithTheProgram() {
  if (pausedAlready.load() || windowGoing.load()) return false;
  DWORD mode = 0;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsConsole(Input()) || out == nullptr || out == INVALID_HANDLE_VALUE || !Console().getMode(out, &mode))
    return false;
  // Room for two: the count alone tells whether another process (cmd, a terminal's shell) shares it.
  DWORD processes[2] = {};
  return Console().processList(processes, 2) == 1;
}

void HoldOwnWindowOpen() {
  if (!WindowClosesWithTheProgram()) return;
  AllowKeyReads();  // the orderly end stopped them
  PauseForKey();
}

void RestoreTerminal() { RestoreNormalMode(); }

void StopKeyReads() { SetEvent(KeyReadsStopped()); }

void AllowKeyReads() { ResetEvent(KeyReadsStopped()); }

// A console program has no background job to be stopped in.
void KeepRunningInBackground() {}

void InstallTerminalRestore() {
  std::atexit(RestoreNormalMode);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  TurnQuickEditOff();
}

// The control handler runs on a thread of its own, never on the monitor's: nothing to hold back.
void EndProgramNow(int status) {
  HoldOwnWindowOpen();
  RestoreNormalMode();
  std::_Exit(status);
}

void BlockTerminationSignals() {}

void UnblockTerminationSignals() {}

}  // namespace vantor::platform
