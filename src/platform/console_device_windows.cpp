// Standard output and standard error on Windows: a console window gets UTF-16 through WriteConsoleW,
// with virtual-terminal processing on for the colours; a file or a pipe gets bytes in the active code
// page (UTF-8 when the program's manifest has made it so).
#include "platform/console_device.h"

#include <windows.h>

#include <string>

#include "platform/console_calls_windows.h"
#include "platform/console_out.h"
#include "platform/wide_text.h"

namespace vantor::console {
namespace {

HANDLE Device(bool standardOutput) { return GetStdHandle(standardOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); }

bool IsConsole(HANDLE device) {
  DWORD mode = 0;
  return device != nullptr && device != INVALID_HANDLE_VALUE && platform::Console().getMode(device, &mode) != 0;
}

bool IsPlainAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

void WriteBytes(HANDLE device, const char* data, size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = size > 1u << 30 ? 1u << 30 : static_cast<DWORD>(size);
    if (!WriteFile(device, data, chunk, &written, nullptr) || written == 0) return;  // a closed pipe
    data += written;
    size -= written;
  }
}

}  // namespace

void WriteToDevice(bool standardOutput, std::string_view text) {
  const HANDLE device = Device(standardOutput);
  if (IsConsole(device)) {
    const std::wstring wide = platform::WideText(text);
    size_t at = 0;
    while (at < wide.size()) {
      DWORD written = 0;
      if (!WriteConsoleW(device, wide.data() + at, static_cast<DWORD>(wide.size() - at), &written, nullptr) ||
          written == 0)
        return;
      at += written;
    }
    return;
  }
  const UINT codePage = GetACP();
  if (codePage == CP_UTF8 || IsPlainAscii(text)) {
    WriteBytes(device, text.data(), text.size());
    return;
  }
  // A system that kept its own code page (936 on a Chinese one): the text in that code page.
  const std::wstring wide = platform::WideText(text);
  const int size = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string converted(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), converted.data(), size, nullptr,
                        nullptr);
  WriteBytes(device, converted.data(), converted.size());
}

bool DeviceIsTerminal(bool standardOutput) { return IsConsole(Device(standardOutput)); }

bool DeviceShowsColourSequences(bool standardOutput) {
  const HANDLE device = Device(standardOutput);
  const platform::ConsoleCalls& console = platform::Console();
  DWORD mode = 0;
  if (!IsConsole(device) || !console.getMode(device, &mode)) return false;
  constexpr DWORD kColourModes = ENABLE_VIRTUAL_TERMINAL_PROCESSING | ENABLE_PROCESSED_OUTPUT;
  // A console older than Windows 10's refuses the mode; one that takes it says so when asked again.
  if ((mode & kColourModes) != kColourModes && !console.setMode(device, mode | kColourModes)) return false;
  return console.getMode(device, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The colour sequences are turned on where the colours are chosen (DeviceShowsColourSequences); a text
// goes to the console in UTF-16 and to a file or a pipe in the active code page, whatever the locale.
void InitConsoleEncoding() {}

}  // namespace vantor::console
