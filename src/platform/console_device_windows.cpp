// Standard output and standard error on Windows: a console window gets UTF-16 through WriteConsoleW,
// with virtual-terminal processing on for the colours; a file or a pipe gets bytes in the active code
// page (UTF-8 when the program's manifest has made it so).
#include "platform/console_device.h"

#include <windows.h>

#include <string>

#include "platform/console_out.h"
#include "platform/wide_text.h"

namespace vantor::console {
namespace {

HANDLE Device(bool standardOutput) { return GetStdHandle(standardOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); }

bool IsConsole(HANDLE device) {
  DWORD mode = 0;
  return device != nullptr && device != INVALID_HANDLE_VALUE && GetConsoleMode(device, &mode) != 0;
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

void InitConsoleEncoding() {
  // The colour sequences are the console's to interpret; a console too old for them shows them as text.
  for (const bool standardOutput : {true, false}) {
    const HANDLE device = Device(standardOutput);
    DWORD mode = 0;
    if (device != INVALID_HANDLE_VALUE && GetConsoleMode(device, &mode))
      SetConsoleMode(device, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING | ENABLE_PROCESSED_OUTPUT);
  }
}

}  // namespace vantor::console
