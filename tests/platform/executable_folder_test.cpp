// The folder of the running program, as the location tools and the monitor find files beside themselves.
#include "platform/executable_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vantor::platform {
namespace {

TEST(ExecutableFolder, TheFolderOfThisProgramWithItsSlash) {
  char folder[4096];
  const std::string expected = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(std::string(ExecutableFolder(folder, sizeof folder)), expected);
  // Just too small: no folder at all rather than a cut one.
  std::string tooSmall(expected.size(), 'x');
  EXPECT_STREQ(ExecutableFolder(tooSmall.data(), expected.size()), "");
  std::string exact(expected.size() + 1, 'x');
  EXPECT_EQ(std::string(ExecutableFolder(exact.data(), exact.size())), expected);
}

}  // namespace
}  // namespace vantor::platform
