// The match log on a full disk: a tiny file system of its own, filled, then a match line to write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "match/log_workdir.h"
#include "presentation/match_log.h"
#include "support/test_tracker.h"
#include "support/session_state.h"
#include "support//captured_output.h"
#include "support/session_reset.h"

namespace vantor {
namespace {

constexpr const char* kEnd = "2027/01/15 20:30:05";
constexpr off_t kPage = 4096;  // the file system's block: a write that needs a new one fails

// Writes into a file until the file system has no room left; false when it never filled.
bool FillTheDisk() {
  const int fd = open("filler", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const std::vector<char> block(1024, 'x');
  bool full = false;
  for (int i = 0; i < 1024 && !full; ++i) full = write(fd, block.data(), block.size()) < 0 && errno == ENOSPC;
  close(fd);
  return full;
}

off_t SizeOf(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 ? info.st_size : -1;
}

class MatchLogFullDiskTest : public ::testing::Test {
 protected:
  test::TestTracker tracker_;
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: mounts a tiny file system";
    test::ResetMatchSession();
    path_ = std::filesystem::current_path().string();
    // 16 KiB: room for a few pages of log and the filler.
    ASSERT_EQ(mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=16k,mode=0755"), 0) << "errno " << errno;
    mounted_ = true;
    ASSERT_EQ(chdir(path_.c_str()), 0);  // into the mount that now covers the folder we stood in
  }
  void TearDown() override {
    test::ResetMatchSession();
    if (mounted_) {
      EXPECT_EQ(chdir("/"), 0);
      EXPECT_EQ(umount(path_.c_str()), 0) << "errno " << errno;
      EXPECT_EQ(chdir(path_.c_str()), 0);
    }
  }

  test::TempWorkingDirectory dir_;
  test::CapturedOutput output_;
  std::string path_;
  bool mounted_ = false;
};

TEST_F(MatchLogFullDiskTest, ALineThatDoesNotFitIsTakenBackWholeAndReported) {
  // Lines up to the end of a page, so the next one needs a block the disk no longer has.
  ASSERT_TRUE(AppendMatchLog(kMatchLogFile, kEnd, SnapEnd()));
  const off_t lineLength = SizeOf(kMatchLogFile) - static_cast<off_t>(std::string(kMatchLogHeader).size() + 1);
  ASSERT_GT(lineLength, 0);
  for (int i = 0; i < 200 && SizeOf(kMatchLogFile) % kPage + lineLength <= kPage; ++i) ASSERT_TRUE(AppendMatchLog(kMatchLogFile, kEnd, SnapEnd()));
  const std::string before = test::ReadWholeFile(kMatchLogFile);
  ASSERT_TRUE(FillTheDisk());
  output_.Clear();

  EXPECT_FALSE(AppendMatchLog(kMatchLogFile, kEnd, SnapEnd()));
  EXPECT_EQ(test::ReadWholeFile(kMatchLogFile), before) << "half a line was left in the log";
  EXPECT_NE(output_.Err().find("matchlog.csv"), std::string::npos) << output_.Err();
  EXPECT_EQ(output_.Out(), "");

  // Room again: the next match is logged as a whole line after the earlier ones.
  ASSERT_EQ(unlink("filler"), 0);
  ASSERT_TRUE(AppendMatchLog(kMatchLogFile, kEnd, SnapEnd()));
  const std::string after = test::ReadWholeFile(kMatchLogFile);
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(after.size(), before.size() + static_cast<size_t>(lineLength));
}

TEST_F(MatchLogFullDiskTest, ANewLogThatCannotBeWrittenLeavesNoFileBehind) {
  ASSERT_TRUE(FillTheDisk());
  EXPECT_FALSE(AppendMatchLog(kMatchLogFile, kEnd, SnapEnd()));
  EXPECT_FALSE(test::FileExists(kMatchLogFile)) << "a header without its line stays behind";
  EXPECT_NE(output_.Err().find("matchlog.csv"), std::string::npos) << output_.Err();
}

}  // namespace
}  // namespace vantor
