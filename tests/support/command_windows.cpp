// Test command runner on Windows: CreateProcessW with a quoted command line, output through a pipe read
// on a thread of its own, bounded wait.
#include <windows.h>

#include <thread>

#include "support/command.h"
#include "support/child_process_windows.h"

namespace vantor::test {

int ShellStatus(int waitStatus) { return waitStatus; }

CommandResult RunCommand(const std::vector<std::string>& argv, int limitMs) {
  CommandResult result;
  if (argv.empty()) return result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  const HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  std::vector<std::string> words = argv;
  words[0] = WindowsPath(words[0]);
  PROCESS_INFORMATION started{};
  result.started = StartChild(words, "", L"", in, writeEnd, writeEnd, &started);
  CloseHandle(writeEnd);
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (!result.started) {
    CloseHandle(readEnd);
    return result;
  }
  std::thread reader([&] {
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0) result.output.append(buf, got);
  });
  result.status = AwaitChild(started, limitMs, &result.timedOut);
  reader.join();
  CloseHandle(readEnd);
  return result;
}

}  // namespace vantor::test
