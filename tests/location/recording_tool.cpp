// The recording lookup tool of the Windows tests (Windows only): copied into a test's tool folder under
// a tool's name, it does what the files beside it, named after it, say. With NAME.out it prints that
// file's bytes as they are; otherwise it appends one line, "name|argument count|working directory|
// argv[0]|first argument", to the file NAME.calls names, and prints the text of NAME.line as a line.
#if defined(_WIN32)
#include "platform/windows_api.h"
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr, nullptr);
  return text;
}

bool Read(const std::wstring& path, std::string* content) {
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  *content = bytes.str();
  return true;
}

}  // namespace

int main() {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring stem(self, length);
  if (stem.size() > 4) stem.resize(stem.size() - 4);  // without ".exe"
  const std::wstring name = stem.substr(stem.find_last_of(L"\\/") + 1);

  std::string content;
  if (Read(stem + L".out", &content)) {
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(content.data(), 1, content.size(), stdout);
    return 0;
  }

  // The arguments as the C runtime reads them from the command line.
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  wchar_t workDir[MAX_PATH];
  const DWORD workLength = GetCurrentDirectoryW(MAX_PATH, workDir);
  std::string callsFile;
  if (Read(stem + L".calls", &callsFile)) {
    std::ofstream calls(callsFile, std::ios::binary | std::ios::app);
    calls << Utf8(name) << '|' << (count > 0 ? count - 1 : 0) << '|' << Utf8(std::wstring(workDir, workLength)) << '|'
          << (count > 0 ? Utf8(arguments[0]) : "") << '|' << (count > 1 ? Utf8(arguments[1]) : "") << '\n';
  }
  std::string line;
  if (Read(stem + L".line", &line)) std::printf("%s\n", line.c_str());  // text mode: ends "\r\n"
  return 0;
}
#endif  // _WIN32
