// Small helpers for live tests: the "noscan" program path, the terminal's key mode, the match log file.
#include "support/live_monitor.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

namespace vantor::test {

std::string NoscanProgram(const std::string& folder) {
  const std::filesystem::path noscan = std::filesystem::path(folder) / "noscan";
  std::error_code ignored;
  std::filesystem::create_directory(noscan, ignored);
  const std::filesystem::path program = noscan / "VantorOpponent";
  std::filesystem::create_symlink(VANTOR_BINARY, program, ignored);
  return program.string();
}

bool WaitForKeyMode(const MonitorProcess& monitor, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    const std::optional<termios> mode = monitor.TerminalMode();
    if (mode && (mode->c_lflag & (ICANON | ECHO)) == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> ReadLogLines(const std::string& path, size_t count, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  std::vector<std::string> lines = ReadLines(path);
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines = ReadLines(path);
  }
  return lines;
}

std::vector<std::string> SplitFields(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(text);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

}  // namespace vantor::test
