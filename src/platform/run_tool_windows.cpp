// Starts a helper program with CreateProcessW, never through a shell, bounds its run in time and never
// leaves it behind (Windows only; other systems take run_tool_posix.cpp).
#if defined(_WIN32)
#include "platform/run_tool.h"

#include "platform/windows_api.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/clock.h"
#include "platform/command_line_windows.h"

namespace vantor::platform {
namespace {

HANDLE Native(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t Stored(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

void CloseStored(intptr_t* handle) {
  if (*handle != -1) CloseHandle(Native(*handle));
  *handle = -1;
}

DWORD RemainingMs(int64_t deadline) {
  const int64_t left = deadline - MonotonicMs();
  return left > 0 ? static_cast<DWORD>(std::min<int64_t>(left, INT_MAX)) : 0;
}

// The full form of a folder given relative to our working directory, since the tool runs in it.
bool FullPath(const std::wstring& path, std::wstring* full) {
  const DWORD units = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (units == 0) return false;
  full->assign(units, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), units, full->data(), nullptr);
  if (written == 0 || written >= units) return false;
  full->resize(written);
  return true;
}

// The null device, inheritable, for the tool's standard input or standard error.
HANDLE OpenNullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A pipe for the tool's output: our end reads with a time limit (overlapped, which anonymous pipes
// cannot do), the tool's end is inheritable. False when either cannot be made.
bool MakeOutputPipe(HANDLE* ourEnd, HANDLE* toolEnd) {
  static std::atomic<unsigned> made{0};
  wchar_t name[96];
  std::swprintf(name, sizeof name / sizeof name[0], L"\\\\.\\pipe\\vantor-tool-%lu-%u",
                static_cast<unsigned long>(GetCurrentProcessId()), made.fetch_add(1));
  *ourEnd = CreateNamedPipeW(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                             4096, 0, nullptr);
  if (*ourEnd == INVALID_HANDLE_VALUE) return false;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  *toolEnd = CreateFileW(name, GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (*toolEnd == INVALID_HANDLE_VALUE) {
    CloseHandle(*ourEnd);
    return false;
  }
  return true;
}

// The handles a started tool gets, closed here once it has them.
struct ToolHandles {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE errors = INVALID_HANDLE_VALUE;

  ToolHandles() = default;
  ToolHandles(const ToolHandles&) = delete;
  ToolHandles& operator=(const ToolHandles&) = delete;
  ~ToolHandles() {
    for (HANDLE handle : {input, output, errors})
      if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

// Starts the program suspended, with exactly the three handles given and none else of ours (the
// capture, the scan's sockets and the console stay with the monitor), and no window of its own.
bool CreateTool(const std::wstring& program, std::wstring* commandLine, const std::wstring& folder,
                ToolHandles& handles, PROCESS_INFORMATION* started) {
  HANDLE inherited[] = {handles.input, handles.output, handles.errors};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string storage(size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return false;
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = handles.input;
  startup.StartupInfo.hStdOutput = handles.output;
  startup.StartupInfo.hStdError = handles.errors;
  const bool listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                sizeof inherited, nullptr, nullptr);
  if (listed) startup.lpAttributeList = attributes;
  const DWORD flags =
      CREATE_SUSPENDED | CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
  const bool created = CreateProcessW(program.c_str(), commandLine->data(), nullptr, nullptr, TRUE, flags, nullptr,
                                      folder.c_str(), &startup.StartupInfo, started);
  DeleteProcThreadAttributeList(attributes);
  return created;
}

// A job that ends the tool together with whatever it starts, also should the monitor itself end;
// nullptr when there is none (the tool alone is ended then).
HANDLE JobFor(HANDLE process) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
      !AssignProcessToJobObject(job, process)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// Reads up to lineSize - 1 bytes, stopping after a newline or at the end of the output; *length is
// how many bytes were read. False when the deadline passed first.
bool ReadFirstLine(HANDLE pipe, char* line, size_t lineSize, int64_t deadline, size_t* length) {
  *length = 0;
  const size_t capacity = lineSize - 1;
  bool inTime = true;
  OVERLAPPED reading{};
  reading.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (reading.hEvent == nullptr) {
    line[0] = '\0';
    return true;  // nothing can be read: as a tool that printed nothing
  }
  while (*length < capacity) {
    ResetEvent(reading.hEvent);
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(capacity - *length, 4096));
    if (!ReadFile(pipe, line + *length, wanted, &got, &reading)) {
      if (GetLastError() != ERROR_IO_PENDING) break;  // the tool let go of its output, or an error ends it
      if (WaitForSingleObject(reading.hEvent, RemainingMs(deadline)) != WAIT_OBJECT_0) {
        // The read must be over before its buffer and event go.
        CancelIoEx(pipe, &reading);
        GetOverlappedResult(pipe, &reading, &got, TRUE);
        inTime = false;
        break;
      }
      if (!GetOverlappedResult(pipe, &reading, &got, FALSE)) break;
    }
    if (got == 0) continue;  // a zero-length write of the tool's
    const char* newline = static_cast<const char*>(std::memchr(line + *length, '\n', got));
    if (newline != nullptr) {
      *length = static_cast<size_t>(newline - line) + 1;
      break;
    }
    *length += got;
  }
  CloseHandle(reading.hEvent);
  // The tools end their lines as Windows does; the line is handed on ending as everywhere else.
  if (*length >= 2 && line[*length - 2] == '\r' && line[*length - 1] == '\n') {
    line[*length - 2] = '\n';
    --*length;
  }
  line[*length] = '\0';
  return inTime;
}

void EndAndReap(intptr_t* process, intptr_t* group) {
  if (*group != -1) TerminateJobObject(Native(*group), 1);
  TerminateProcess(Native(*process), 1);  // in case no job holds it
  WaitForSingleObject(Native(*process), INFINITE);
  CloseStored(process);
  CloseStored(group);
}

}  // namespace

StartedTool::StartedTool(const char* folder, const char* toolName, const char* argument, int limitMs)
    : deadline_(MonotonicMs() + std::max(limitMs, 0)) {
  if (folder == nullptr || folder[0] == '\0' || toolName == nullptr || argument == nullptr) return;
  std::wstring wideFolder;
  std::wstring wideTool;
  std::wstring wideArgument;
  std::wstring fullFolder;
  if (!ToUtf16(folder, &wideFolder) || !ToUtf16(toolName, &wideTool) || !ToUtf16(argument, &wideArgument) ||
      !FullPath(wideFolder, &fullFolder))
    return;
  // The program is named in full: CreateProcessW then neither searches the path nor adds ".exe".
  std::wstring program = fullFolder;
  if (program.back() != L'\\' && program.back() != L'/') program.push_back(L'\\');
  program += wideTool;
  if (wideTool.size() < 4 || _wcsicmp(wideTool.c_str() + wideTool.size() - 4, L".exe") != 0) program += L".exe";
  std::wstring commandLine = CommandLineOf({program, wideArgument});

  ToolHandles handles;
  HANDLE ourEnd = INVALID_HANDLE_VALUE;
  if (!MakeOutputPipe(&ourEnd, &handles.output)) return;
  handles.input = OpenNullDevice(GENERIC_READ);
  handles.errors = OpenNullDevice(GENERIC_WRITE);
  PROCESS_INFORMATION started{};
  if (handles.input == INVALID_HANDLE_VALUE || handles.errors == INVALID_HANDLE_VALUE ||
      !CreateTool(program, &commandLine, fullFolder, handles, &started)) {
    CloseHandle(ourEnd);
    return;
  }
  // Our copy of the tool's end goes with handles: the end of its output shows once it lets go.
  HANDLE job = JobFor(started.hProcess);
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  process_ = Stored(started.hProcess);
  group_ = job != nullptr ? Stored(job) : -1;
  output_ = Stored(ourEnd);
}

StartedTool::~StartedTool() {
  CloseStored(&output_);
  if (process_ != -1) EndAndReap(&process_, &group_);
}

ToolRunResult StartedTool::FirstLine(char* line, size_t lineSize) {
  if (line == nullptr || lineSize == 0) return ToolRunResult::kNotStarted;
  line[0] = '\0';
  if (process_ == -1) return ToolRunResult::kNotStarted;
  size_t printed = 0;
  const bool inTime = ReadFirstLine(Native(output_), line, lineSize, deadline_, &printed);
  // Whatever else it prints is not wanted; closing our end lets a chatty tool finish instead of
  // blocking on a full pipe.
  CloseStored(&output_);
  if (inTime && WaitForSingleObject(Native(process_), RemainingMs(deadline_)) == WAIT_OBJECT_0) {
    CloseStored(&process_);
    CloseStored(&group_);
    return ToolRunResult::kFinished;
  }
  EndAndReap(&process_, &group_);
  line[0] = '\0';
  return ToolRunResult::kTimedOut;
}

}  // namespace vantor::platform
#endif  // _WIN32
