// The file a fuzz target writes each input into, for the code under test to open as a capture file.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vantor::fuzz {

// A file of its own folder, in memory where there is such a folder (it is written anew for every input);
// nothing is left behind once the run ends.
class InputFile {
 public:
  explicit InputFile(const std::string& folderPrefix) {
    struct stat shm {};
    const bool inMemory = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode);
    std::string pattern = std::string(inMemory ? "/dev/shm" : "/tmp") + "/" + folderPrefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("fuzz: work folder");
      std::abort();
    }
    folder_ = pattern;
    path_ = folder_ + "/input.pcap";
  }
  ~InputFile() {
    unlink(path_.c_str());
    rmdir(folder_.c_str());
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& path() const { return path_; }

  // Replaces the file's bytes with the input's; aborts when it cannot.
  void Write(const uint8_t* data, size_t size) const {
    FILE* file = std::fopen(path_.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(data, 1, size, file) == size;
    if (file == nullptr || std::fclose(file) != 0 || !written) std::abort();
  }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace vantor::fuzz
