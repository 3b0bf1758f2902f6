// Temporary folders on Windows (the rest of monitor_process.h, the live monitor, is Linux's).
#include <windows.h>

#include <filesystem>
#include <random>
#include <system_error>

#include "support/monitor_process.h"

namespace vantor::test {

TempDir::TempDir(const std::string& parent) {
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const std::string candidate = parent + "/vantor-test-" + std::to_string(random() % 1000000000u);
    std::error_code failed;
    if (std::filesystem::create_directory(candidate, failed) && !failed) path_ = candidate;
  }
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace vantor::test
