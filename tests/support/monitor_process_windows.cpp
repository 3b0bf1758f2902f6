// Starting the monitor with CreateProcessW and piped input, reading its output as it comes (Windows
// only; other systems take monitor_process_posix.cpp).
#if defined(_WIN32)
#include "support/monitor_process.h"

#include "platform/windows_api.h"

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <filesystem>
#include <random>

#include "platform/command_line_windows.h"

namespace vantor::test {
namespace {

constexpr int kStopGraceMs = 2000;
// How long the end of a finished monitor's output may take to reach the reader threads.
constexpr int kDrainMs = 2000;
// What a shell reports for a killed process on Linux, so that tests read one status for it.
constexpr UINT kKilledStatus = 137;

HANDLE Native(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t Stored(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

void CloseStored(intptr_t* handle) {
  if (*handle != -1) CloseHandle(Native(*handle));
  *handle = -1;
}

std::wstring NameOf(const std::wstring& entry) {
  // Entries such as "=C:=C:\\" start with '=': their name runs to the second one.
  const size_t equals = entry.find(L'=', 1);
  std::wstring name = entry.substr(0, equals);
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
  return name;
}

// Our environment with the monitor's settings in place of ours, sorted as Windows keeps it; false
// when a setting is no UTF-8.
bool EnvironmentFor(const MonitorOptions& options, std::wstring* block) {
  std::vector<std::wstring> settings;
  std::vector<std::string> wanted = {"LANG=" + options.lang, "TERM=dumb"};
  wanted.insert(wanted.end(), options.extraEnv.begin(), options.extraEnv.end());
  for (const std::string& setting : wanted) {
    std::wstring wide;
    if (!platform::ToUtf16(setting, &wide)) return false;
    settings.push_back(wide);
  }
  std::vector<std::wstring> entries;
  if (wchar_t* ours = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = ours; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::wstring name = NameOf(entry);
      const bool replaced = std::any_of(settings.begin(), settings.end(),
                                        [&](const std::wstring& setting) { return NameOf(setting) == name; });
      if (!replaced) entries.push_back(entry);
    }
    FreeEnvironmentStringsW(ours);
  }
  entries.insert(entries.end(), settings.begin(), settings.end());
  std::sort(entries.begin(), entries.end(),
            [](const std::wstring& a, const std::wstring& b) { return NameOf(a) < NameOf(b); });
  block->clear();
  for (const std::wstring& entry : entries) {
    block->append(entry);
    block->push_back(L'\0');
  }
  block->push_back(L'\0');
  return true;
}

bool CommandFor(const MonitorOptions& options, std::vector<std::wstring>* arguments) {
  std::vector<std::string> argv = {options.binary};
  if (options.colourAlways) argv.push_back("--color=always");
  // There are no privileges to keep on Windows, so keepRoot adds nothing.
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  for (const std::string& argument : argv) {
    std::wstring wide;
    if (!platform::ToUtf16(argument, &wide)) return false;
    arguments->push_back(wide);
  }
  return true;
}

// A pipe whose one end the monitor inherits; ours is not inherited.
bool MakePipe(HANDLE* ours, HANDLE* theirs, bool theyWrite) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return false;
  *ours = theyWrite ? readEnd : writeEnd;
  *theirs = theyWrite ? writeEnd : readEnd;
  SetHandleInformation(*ours, HANDLE_FLAG_INHERIT, 0);
  return true;
}

}  // namespace

TempDir::TempDir(const std::string& parent) {
  std::error_code error;
  const std::filesystem::path base = parent.empty() ? std::filesystem::temp_directory_path(error) : parent;
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const std::filesystem::path candidate = base / ("vantor-test-" + std::to_string(random() % 1000000));
    if (std::filesystem::create_directory(candidate, error)) path_ = candidate.string();
  }
}

MonitorProcess::MonitorProcess(const MonitorOptions& options) : terminal_(options.terminalInput) {
  if (!options.netns.empty() || options.terminalInput) return;  // Linux's alone
  std::vector<std::wstring> arguments;
  std::wstring environment;
  std::wstring workDir;
  if (!CommandFor(options, &arguments) || !EnvironmentFor(options, &environment) ||
      !platform::ToUtf16(options.workDir, &workDir))
    return;
  std::wstring commandLine = platform::CommandLineOf(arguments);

  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE errors = nullptr;
  HANDLE theirs[3] = {nullptr, nullptr, nullptr};
  if (!MakePipe(&input, &theirs[0], false)) return;
  input_ = Stored(input);
  if (!MakePipe(&output, &theirs[1], true)) {
    CloseHandle(theirs[0]);
    return;
  }
  out_ = Stored(output);
  if (!MakePipe(&errors, &theirs[2], true)) {
    CloseHandle(theirs[0]);
    CloseHandle(theirs[1]);
    return;
  }
  err_ = Stored(errors);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = theirs[0];
  startup.hStdOutput = theirs[1];
  startup.hStdError = theirs[2];
  // Its own process group, so that Ctrl-Break reaches it alone; our console when we have one (the
  // break needs it), else none, so that no window opens.
  const bool haveConsole = GetConsoleCP() != 0;
  const DWORD flags = CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT |
                      (haveConsole ? 0 : CREATE_NO_WINDOW);
  PROCESS_INFORMATION started{};
  const bool created = CreateProcessW(arguments[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                                      environment.data(), workDir.empty() ? nullptr : workDir.c_str(), &startup,
                                      &started);
  for (HANDLE handle : theirs) CloseHandle(handle);  // the end of its output shows once it lets go
  if (!created) return;
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) &&
        AssignProcessToJobObject(job, started.hProcess)) {
      job_ = Stored(job);
    } else {
      CloseHandle(job);
    }
  }
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  process_ = Stored(started.hProcess);
  pid_ = static_cast<pid_t>(started.dwProcessId);
  reader_ = std::thread([this] { ReadOutput(out_, &output_); });
  errorReader_ = std::thread([this] { ReadOutput(err_, &errors_); });
}

MonitorProcess::~MonitorProcess() {
  if (pid_ > 0) Stop();
  // With the monitor and all it started ended, both outputs reach their end.
  if (reader_.joinable()) reader_.join();
  if (errorReader_.joinable()) errorReader_.join();
  for (intptr_t* handle : {&input_, &out_, &err_, &process_, &job_}) CloseStored(handle);
}

void MonitorProcess::ReadOutput(intptr_t pipe, std::string* text) {
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(Native(pipe), buf, sizeof buf, &got, nullptr) && got > 0) {
    std::lock_guard<std::mutex> hold(lock_);
    text->append(buf, got);
    changed_.notify_all();
  }
  std::lock_guard<std::mutex> hold(lock_);
  --openOutputs_;
  changed_.notify_all();
}

bool MonitorProcess::SendInput(const std::string& text) {
  if (input_ == -1) return false;
  size_t done = 0;
  while (done < text.size()) {
    DWORD put = 0;
    const DWORD size = static_cast<DWORD>(std::min<size_t>(text.size() - done, 65536));
    if (!WriteFile(Native(input_), text.data() + done, size, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

void MonitorProcess::CloseInput() { CloseStored(&input_); }

std::optional<int> MonitorProcess::WaitForExit(int limitMs) {
  if (status_ || pid_ <= 0) return status_;
  if (WaitForSingleObject(Native(process_), static_cast<DWORD>(std::max(limitMs, 0))) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(Native(process_), &code);
  status_ = static_cast<int>(code);
  AwaitEndOfOutputs(kDrainMs);
  return status_;
}

int MonitorProcess::Stop() {
  if (pid_ <= 0) return -1;
  if (status_) return *status_;
  // Started without our console (we have none), the monitor cannot be asked to end: no grace then.
  if (GetConsoleCP() != 0 && GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid_))) {
    if (std::optional<int> status = WaitForExit(kStopGraceMs)) return *status;
  }
  if (job_ != -1) TerminateJobObject(Native(job_), kKilledStatus);
  TerminateProcess(Native(process_), kKilledStatus);  // in case no job holds it
  WaitForSingleObject(Native(process_), INFINITE);
  status_ = static_cast<int>(kKilledStatus);
  AwaitEndOfOutputs(kDrainMs);
  return *status_;
}

}  // namespace vantor::test
#endif  // _WIN32
