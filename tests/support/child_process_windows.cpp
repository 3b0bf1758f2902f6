// CreateProcessW with a quoted command line and inherited handles; WaitForSingleObject with a limit.
#include "support/child_process_windows.h"

#include <initializer_list>
#include <map>

#include "platform/wide_text.h"

namespace vantor::test {

std::wstring QuotedCommandLine(const std::vector<std::string>& words) {
  std::wstring line;
  for (const std::string& word : words) {
    if (!line.empty()) line += L' ';
    const std::wstring wide = platform::WideText(word);
    if (!wide.empty() && wide.find_first_of(L" \t\"") == std::wstring::npos) {
      line += wide;
      continue;
    }
    // Backslashes count only before a quote: doubled there, and before the closing quote.
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t c : wide) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

std::string WindowsPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string windows = "Z:" + path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

bool StartChild(const std::vector<std::string>& words, const std::string& workDir, const std::wstring& env,
                HANDLE in, HANDLE out, HANDLE err, PROCESS_INFORMATION* started) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::wstring line = QuotedCommandLine(words);
  const std::wstring folder = platform::WideText(WindowsPath(workDir));
  std::wstring block = env;
  return CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                        block.empty() ? nullptr : block.data(), folder.empty() ? nullptr : folder.c_str(), &startup,
                        started) != 0;
}

int AwaitChild(const PROCESS_INFORMATION& started, int limitMs, bool* timedOut) {
  *timedOut = WaitForSingleObject(started.hProcess, static_cast<DWORD>(limitMs)) != WAIT_OBJECT_0;
  if (*timedOut) {
    TerminateProcess(started.hProcess, 1);
    WaitForSingleObject(started.hProcess, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeProcess(started.hProcess, &code);
  CloseHandle(started.hProcess);
  CloseHandle(started.hThread);
  // As a shell shows it: the low byte (exit(-1) is 255).
  return static_cast<int>(code & 0xff);
}

std::wstring EnvironmentWith(const std::vector<std::string>& entries) {
  // Names compare without case on Windows; the block is sorted, as CreateProcessW expects.
  struct NoCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
  };
  std::map<std::wstring, std::wstring, NoCase> values;
  wchar_t* own = GetEnvironmentStringsW();
  for (const wchar_t* entry = own; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring text(entry);
    const size_t equals = text.find(L'=', 1);
    if (equals != std::wstring::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
  }
  if (own != nullptr) FreeEnvironmentStringsW(own);
  // What the texts depend on comes from the test alone, as on Linux, where the environment is fixed.
  for (const wchar_t* name : {L"LC_ALL", L"LC_MESSAGES", L"LANG", L"LANGUAGE", L"NO_COLOR", L"TERM", L"TZ",
                              L"VANTOR_DATA_DIR"})
    values.erase(name);
  for (const std::string& entry : entries) {
    const std::wstring text = platform::WideText(entry);
    const size_t equals = text.find(L'=');
    if (equals != std::wstring::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
  }
  std::wstring block;
  for (const auto& [name, value] : values) block += name + L'=' + value + L'\0';
  block += L'\0';
  return block;
}

}  // namespace vantor::test
