// The files the monitor writes: whose files in a shared folder it refuses, and the mode it makes them with.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/append_file.h"
#include "platform/replace_file.h"
#include "support/capture_file.h"

namespace vantor::platform {
namespace {

constexpr uid_t kPlayer = 65533;       // the user the monitor runs as
constexpr uid_t kOtherUser = 65534;    // someone else on the machine
constexpr uid_t kFolderOwner = 65532;  // who made the shared folder

// Runs body in a forked child and returns its exit status (the child's checks decide it; 100 when it
// throws, so the child never goes on to run the other tests).
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    try {
      _exit(body());
    } catch (...) {
      _exit(100);
    }
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A file of owner's, with text in it, that anyone may write.
void LeaveFile(const std::string& path, uid_t owner) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, "theirs", 6), 6);
  close(fd);
  ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
}

// In a folder everyone may write to with the sticky bit (/tmp), another user can make a file first at the
// name the player's monitor will write to, and so be given what it writes (the kernel's fs.protected_regular
// refuses only an open that may create). Such a file is refused by every opener, with the kernel's reason;
// the player's own file, the folder owner's, and any file in a folder without the sticky bit are written
// as before. (A report page over another's file is refused by the kernel's sticky rule for rename too.)
TEST(OutputFileOwnerTest, InASharedFolderOnlyThePlayersAndTheFolderOwnersFilesAreWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: makes files of other users and becomes one";
  struct Case {
    mode_t folderMode;
    uid_t fileOwner;
    bool appended;  // OpenForAppending opens it
    bool replaced;  // OpenForReplacing opens it
    bool paged;     // ReplaceFile puts the page in its place
  };
  const Case cases[] = {
      {01777, kOtherUser, false, false, false},
      {01777, kPlayer, true, true, true},
      {01777, kFolderOwner, true, true, false},
      {0777, kOtherUser, true, true, true},
  };
  test::TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "folder " << std::oct << c.folderMode << std::dec << ", file of " << c.fileOwner);
    const std::string folder = dir.path() + "/shared" + std::to_string(++number);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), kFolderOwner, kFolderOwner), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    const std::string log = folder + "/evening.csv";
    const std::string recording = folder + "/evening.pcap";
    const std::string page = folder + "/evening.html";
    LeaveFile(log, c.fileOwner);
    LeaveFile(recording, c.fileOwner);
    LeaveFile(page, c.fileOwner);

    const int status = InChild([&] {
      if (setgroups(0, nullptr) != 0 || setgid(kPlayer) != 0 || setuid(kPlayer) != 0) return 100;
      // An opener's bit when it opened the file (which then gets "ours"), 0 when it refused it for the
      // kernel's reason, 100 for anything else.
      const auto outcome = [](int fd, const char* why, int bit) {
        if (fd < 0) return std::string(why) == "Permission denied" ? 0 : 100;
        const bool written = write(fd, "ours", 4) == 4;
        close(fd);
        return written ? bit : 100;
      };
      bool created = false;
      const char* why = nullptr;
      const int appendFd = OpenForAppending(log.c_str(), &created, &why);
      const int appended = outcome(appendFd, why, 1);
      const int replaceFd = OpenForReplacing(recording.c_str(), &why);
      const int replaced = outcome(replaceFd, why, 2);
      std::string error;
      const int paged = ReplaceFile(page, "ours", &error) ? 4 : 0;
      return appended == 100 || replaced == 100 ? 100 : appended | replaced | paged;
    });
    ASSERT_LT(status, 100) << status;
    EXPECT_EQ((status & 1) != 0, c.appended);
    EXPECT_EQ((status & 2) != 0, c.replaced);
    EXPECT_EQ((status & 4) != 0, c.paged);
    EXPECT_EQ(test::ReadWholeFile(log), c.appended ? "theirsours" : "theirs");
    EXPECT_EQ(test::ReadWholeFile(recording), c.replaced ? "ours" : "theirs");
    EXPECT_EQ(test::ReadWholeFile(page), c.paged ? "ours" : "theirs");
  }
}

// Every file the monitor makes gets 0666 less the umask, as any program's file does: a player who keeps
// his files to himself (umask 077) finds the report page as private as the log and the events.
TEST(OutputFileModeTest, EveryNewFileHasTheModeTheUmaskLeaves) {
  struct Case {
    mode_t umask;
    mode_t mode;
  };
  const Case cases[] = {{022, 0644}, {077, 0600}, {002, 0664}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask);
    test::TempDir dir;
    const std::string log = dir.path() + "/matchlog.csv";
    const std::string recording = dir.path() + "/evening.pcap";
    const std::string page = dir.path() + "/report.html";
    const mode_t before = umask(c.umask);
    bool created = false;
    const char* why = nullptr;
    const int appended = OpenForAppending(log.c_str(), &created, &why);
    const int replaced = OpenForReplacing(recording.c_str(), &why);
    std::string error;
    const bool paged = ReplaceFile(page, "<html></html>", &error);
    umask(before);
    ASSERT_GE(appended, 0);
    ASSERT_GE(replaced, 0);
    ASSERT_TRUE(paged) << error;
    close(appended);
    close(replaced);
    for (const std::string& path : {log, recording, page}) {
      struct stat info {};
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.mode) << path;
    }
  }
}

}  // namespace
}  // namespace vantor::platform
