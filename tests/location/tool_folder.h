// A throw-away "iparea" folder of small shell tools that record how they were started.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

class ToolFolder {
 public:
  // The base folder's name has a blank in it: a folder path that went through a shell would split.
  ToolFolder() {
    char base[] = "/tmp/vantor loc XXXXXX";
    if (mkdtemp(base) == nullptr) ADD_FAILURE() << "mkdtemp failed, errno " << errno;
    base_ = base;
    folder_ = base_ + "/iparea";
    std::filesystem::create_directory(folder_);
  }
  ~ToolFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  ToolFolder(const ToolFolder&) = delete;
  ToolFolder& operator=(const ToolFolder&) = delete;

  const std::string& Base() const { return base_; }
  const std::string& Path() const { return folder_; }
  std::string File(const std::string& name) const { return folder_ + "/" + name; }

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

  std::string CallsFile() const { return base_ + "/calls"; }

  static void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
  }

  // Single-quoted for the shell (paths made here hold no single quote).
  static std::string Quoted(const std::string& text) { return "'" + text + "'"; }

 private:
  std::string base_;
  std::string folder_;
};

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

// Sets an environment variable for the life of the object, and puts the old value back.
class VariableGuard {
 public:
  VariableGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~VariableGuard() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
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
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  LanguageGuard(const LanguageGuard&) = delete;
  LanguageGuard& operator=(const LanguageGuard&) = delete;

  // Only LANG decides: LC_ALL and LC_MESSAGES are taken away.
  static void Use(const char* lang) {
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", lang, 1);
  }

 private:
  static constexpr std::array<const char*, 3> kNames{"LC_ALL", "LC_MESSAGES", "LANG"};
  std::array<std::optional<std::string>, 3> saved_;
};

}  // namespace vantor::test
