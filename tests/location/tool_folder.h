// A throw-away "iparea" folder of small tools that record how they were started: shell tools on
// POSIX, copies of a small recording program on Windows.
#pragma once

#include <gtest/gtest.h>

#if defined(_WIN32)
#include "platform/windows_api.h"
#include <tlhelp32.h>

#include <random>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vantor::test {

// One start of a recording tool: its name, argument count, working directory, argv[0] and argument.
struct ToolCall {
  std::string name;
  int argc = 0;
  std::string workDir;
  std::string argv0;
  std::string argument;
};

#if defined(_WIN32)
inline constexpr char kFolderSeparator = '\\';
#else
inline constexpr char kFolderSeparator = '/';
#endif

// A path named in UTF-8, as the monitor names paths on both systems.
inline std::filesystem::path Utf8Path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

class ToolFolder {
 public:
  // The base folder's name has a blank in it: a folder path that went through a shell would split.
  // A non-empty within (UTF-8) puts the tool folder in a folder of that name inside the base.
  explicit ToolFolder(const std::string& within = "") {
#if defined(_WIN32)
    std::random_device random;
    std::error_code error;
    for (int attempt = 0; attempt < 100 && base_.empty(); ++attempt) {
      const std::filesystem::path base =
          std::filesystem::temp_directory_path() / ("vantor loc " + std::to_string(random() % 1000000));
      if (std::filesystem::create_directory(base, error)) base_ = base.string();
    }
    if (base_.empty()) ADD_FAILURE() << "no temporary folder could be made";
#else
    char base[] = "/tmp/vantor loc XXXXXX";
    if (mkdtemp(base) == nullptr) ADD_FAILURE() << "mkdtemp failed, errno " << errno;
    base_ = base;
#endif
    folder_ = base_ + kFolderSeparator + (within.empty() ? "" : within + kFolderSeparator) + "iparea";
    std::filesystem::create_directories(Utf8Path(folder_));
  }
  ~ToolFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Utf8Path(base_), ignored);
  }
  ToolFolder(const ToolFolder&) = delete;
  ToolFolder& operator=(const ToolFolder&) = delete;

  const std::string& Base() const { return base_; }
  const std::string& Path() const { return folder_; }
  std::string File(const std::string& name) const { return folder_ + kFolderSeparator + name; }

#if defined(_WIN32)
  // The program file a start of the tool name runs.
  std::string Program(const std::string& name) const { return File(name + ".exe"); }

  // Writes a program file with exactly this content; Windows has no mode to give it.
  void AddProgram(const std::string& name, const std::string& content) const { WriteFile(Program(name), content); }

  // A tool that records its start into the calls file and prints line, ending it as Windows programs
  // do ("\r\n"): a copy of the recording program, told what to do by files beside it.
  void AddRecordingTool(const std::string& name, const std::string& line) const {
    WriteFile(File(name + ".line"), line);
    WriteFile(File(name + ".calls"), CallsFile());
    CopyRecordingProgram(name);
  }

  // A tool that prints the bytes of a data file, as they are.
  void AddPrintingTool(const std::string& name, const std::string& output) const {
    WriteFile(File(name + ".out"), output);
    CopyRecordingProgram(name);
  }
#else
  // The program file a start of the tool name runs.
  std::string Program(const std::string& name) const { return File(name); }

  // Writes a "#!/bin/sh" tool with the given body and the given mode.
  void AddTool(const std::string& name, const std::string& body, mode_t mode = 0755) const {
    AddProgram(name, "#!/bin/sh\n" + body, mode);
  }

  // Writes a program file with exactly this content.
  void AddProgram(const std::string& name, const std::string& content, mode_t mode) const {
    WriteFile(File(name), content);
    chmod(File(name).c_str(), mode);
  }

  // A tool that records its start into the calls file and prints line.
  void AddRecordingTool(const std::string& name, const std::string& line) const {
    AddTool(name, "printf '%s|%s|%s|%s|%s\\n' \"${0##*/}\" \"$#\" \"$(pwd -P)\" \"$0\" \"$1\" >> " +
                      Quoted(CallsFile()) + "\nprintf '%s\\n' " + Quoted(line) + "\n");
  }

  // A tool that prints the bytes of a data file, as they are.
  void AddPrintingTool(const std::string& name, const std::string& output) const {
    WriteFile(File(name + ".out"), output);
    AddTool(name, "cat " + Quoted(File(name + ".out")) + "\n");
  }
#endif

  std::vector<ToolCall> Calls() const {
    std::vector<ToolCall> calls;
    std::ifstream in(CallsFile());
    std::string record;
    while (std::getline(in, record)) {
      std::istringstream fields(record);
      ToolCall call;
      std::string argc;
      std::getline(fields, call.name, '|');
      std::getline(fields, argc, '|');
      std::getline(fields, call.workDir, '|');
      std::getline(fields, call.argv0, '|');
      std::getline(fields, call.argument);  // the rest, '|' included
      call.argc = std::atoi(argc.c_str());
      calls.push_back(call);
    }
    return calls;
  }

  std::vector<std::string> CalledNames() const {
    std::vector<std::string> names;
    for (const ToolCall& call : Calls()) names.push_back(call.name);
    return names;
  }

  std::string CallsFile() const { return base_ + kFolderSeparator + "calls"; }

  static void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(Utf8Path(path), std::ios::binary);
    out << content;
  }

  // Single-quoted for the shell (paths made here hold no single quote).
  static std::string Quoted(const std::string& text) { return "'" + text + "'"; }

 private:
#if defined(_WIN32)
  // The recording program is built beside the tests (tests/location/recording_tool.cpp).
  void CopyRecordingProgram(const std::string& name) const {
#if defined(VANTOR_RECORDING_TOOL)
    std::error_code error;
    std::filesystem::copy_file(VANTOR_RECORDING_TOOL, Utf8Path(Program(name)),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) ADD_FAILURE() << "copying the recording tool to " << Program(name) << ": " << error.message();
#else
    ADD_FAILURE() << "no recording tool was built for " << name << " (VANTOR_RECORDING_TOOL)";
#endif
  }
#endif

  std::string base_;
  std::string folder_;
};

#if defined(_WIN32)
// True when no process this one started is still running.
inline bool NoChildLeft() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  bool none = true;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != GetCurrentProcessId()) continue;
    // A process id can be used again: only a child that still runs counts.
    const HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (child == nullptr) continue;
    if (WaitForSingleObject(child, 0) == WAIT_TIMEOUT) none = false;
    CloseHandle(child);
  }
  CloseHandle(snapshot);
  return none;
}

// The process environment as the C runtime keeps it; an empty value takes the variable away.
inline void SetVariable(const char* name, const char* value) { _putenv_s(name, value); }
inline void UnsetVariable(const char* name) { _putenv_s(name, ""); }
#else
// Runs a shell command; what it wrote to standard output and its exit status (-1 when it did not exit).
inline std::pair<std::string, int> RunShell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {"(popen failed)", -1};
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
  const int status = pclose(pipe);
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// True when this process has no child at all, neither running nor waiting to be reaped.
inline bool NoChildLeft() {
  errno = 0;
  return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// The process environment.
inline void SetVariable(const char* name, const char* value) { setenv(name, value, 1); }
inline void UnsetVariable(const char* name) { unsetenv(name); }
#endif

// Sets an environment variable for the life of the object, and puts the old value back.
class VariableGuard {
 public:
  VariableGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      SetVariable(name, value);
    } else {
      UnsetVariable(name);
    }
  }
  ~VariableGuard() {
    if (old_) {
      SetVariable(name_, old_->c_str());
    } else {
      UnsetVariable(name_);
    }
  }
  VariableGuard(const VariableGuard&) = delete;
  VariableGuard& operator=(const VariableGuard&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Keeps the language variables of the test process and puts them back.
class LanguageGuard {
 public:
  LanguageGuard() {
    for (size_t i = 0; i < kNames.size(); ++i) {
      const char* value = std::getenv(kNames[i]);
      saved_[i] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
  }
  ~LanguageGuard() {
    for (size_t i = 0; i < kNames.size(); ++i) {
      if (saved_[i]) {
        SetVariable(kNames[i], saved_[i]->c_str());
      } else {
        UnsetVariable(kNames[i]);
      }
    }
  }
  LanguageGuard(const LanguageGuard&) = delete;
  LanguageGuard& operator=(const LanguageGuard&) = delete;

  // Only LANG decides: LC_ALL and LC_MESSAGES are taken away.
  static void Use(const char* lang) {
    UnsetVariable("LC_ALL");
    UnsetVariable("LC_MESSAGES");
    SetVariable("LANG", lang);
  }

 private:
  static constexpr std::array<const char*, 3> kNames{"LC_ALL", "LC_MESSAGES", "LANG"};
  std::array<std::optional<std::string>, 3> saved_;
};

}  // namespace vantor::test
