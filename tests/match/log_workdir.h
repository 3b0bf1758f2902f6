// A throw-away working directory for match log tests, and a reader for the CSV file they leave.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vantor::test {

// Moves the process into a fresh temporary directory and back (removing it) at the end.
class TempWorkingDirectory {
 public:
  TempWorkingDirectory() {
    previous_ = std::filesystem::current_path();
    char dir[] = "/tmp/vantor_log_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed, errno " << errno;
      return;
    }
    dir_ = dir;
    std::filesystem::current_path(dir_);
  }
  ~TempWorkingDirectory() {
    std::filesystem::current_path(previous_);
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }
  TempWorkingDirectory(const TempWorkingDirectory&) = delete;
  TempWorkingDirectory& operator=(const TempWorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
  std::string dir_;
};

inline bool FileExists(const char* path) { return std::filesystem::exists(path); }

inline std::string ReadWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits CSV text into records of fields as RFC 4180 reads them: quoted fields may hold commas, doubled
// quotes and line breaks. Every record must end with a newline.
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else if (c == '\n') {
      fields.push_back(field);
      field.clear();
      records.push_back(fields);
      fields.clear();
    } else {
      field += c;
    }
  }
  EXPECT_TRUE(field.empty() && fields.empty() && !quoted) << "text does not end with a whole record";
  return records;
}

}  // namespace vantor::test
