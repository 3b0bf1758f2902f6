// The files the monitor writes on Windows: appended whole, replaced whole, and never a folder or a device
// in their place.
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>
#include <winternl.h>

#include <filesystem>
#include <string>

#include "platform/append_file.h"
#include "platform/replace_file.h"
#include "support/capture_file.h"

namespace vantor::test {
namespace {

void Write(int fd, const std::string& text) {
  ASSERT_TRUE(platform::WriteAll(fd, text.data(), text.size()));
  _close(fd);
}

TEST(WindowsOutputFilesTest, AppendingCreatesOnceAndThenAddsAtTheEnd) {
  TempDir dir;
  const std::string path = FileIn(dir, "matchlog.csv");
  bool created = false;
  const char* why = nullptr;
  const int first = platform::OpenForAppending(path.c_str(), &created, &why);
  ASSERT_GE(first, 0) << why;
  EXPECT_TRUE(created);
  Write(first, "header\r\n");
  const int second = platform::OpenForAppending(path.c_str(), &created, &why);
  ASSERT_GE(second, 0) << why;
  EXPECT_FALSE(created);
  Write(second, "a line\n");
  // Bytes as written: no text mode turns "\n" into "\r\n".
  EXPECT_EQ(ReadWholeFile(path), "header\r\na line\n");
}

// The rights Windows granted the handle under a descriptor (NtQueryObject's answer).
ACCESS_MASK GrantedAccess(int fd) {
  using Query = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
  PUBLIC_OBJECT_BASIC_INFORMATION info{};
  if (query == nullptr ||
      query(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), ObjectBasicInformation, &info, sizeof info, nullptr) != 0)
    return 0;
  return info.GrantedAccess;
}

// A line a full disk cut short is taken back with SetEndOfFile, which needs the right to write the file's
// data, not only to append to it: every file the monitor writes to can be cut back, and keeps its place.
TEST(WindowsOutputFilesTest, ACutLineCanBeTakenBack) {
  TempDir dir;
  const std::string path = FileIn(dir, "matchlog.csv");
  bool created = false;
  const char* why = nullptr;
  for (int round = 0; round < 2; ++round) {  // made, then opened again
    const int fd = platform::OpenForAppending(path.c_str(), &created, &why);
    ASSERT_GE(fd, 0) << why;
    EXPECT_EQ(created, round == 0);
    EXPECT_NE(GrantedAccess(fd) & FILE_WRITE_DATA, 0u) << std::hex << GrantedAccess(fd);
    const std::string line = round == 0 ? "whole\n" : "half a li";
    ASSERT_TRUE(platform::WriteAll(fd, line.data(), line.size()));
    if (round == 1) {
      EXPECT_TRUE(platform::CutFile(fd, 6));
    }
    _close(fd);
  }
  EXPECT_EQ(ReadWholeFile(path), "whole\n");
  const int again = platform::OpenForAppending(path.c_str(), &created, &why);
  ASSERT_GE(again, 0) << why;
  Write(again, "next\n");  // still at the end
  EXPECT_EQ(ReadWholeFile(path), "whole\nnext\n");
}

TEST(WindowsOutputFilesTest, ReplacingEmptiesTheOldTextFirst) {
  TempDir dir;
  const std::string path = FileIn(dir, "events.jsonl");
  const char* why = nullptr;
  Write(platform::OpenForReplacing(path.c_str(), &why), "a long first text\n");
  const int again = platform::OpenForReplacing(path.c_str(), &why);
  ASSERT_GE(again, 0) << why;
  Write(again, "short\n");
  EXPECT_EQ(ReadWholeFile(path), "short\n");
}

TEST(WindowsOutputFilesTest, AFolderOrADeviceAtTheNameIsRefusedAndLeftAlone) {
  TempDir dir;
  const std::string folder = FileIn(dir, "folder.csv");
  std::filesystem::create_directory(folder);
  for (const std::string& path : {folder, std::string("NUL")}) {
    SCOPED_TRACE(path);
    bool created = true;
    const char* why = nullptr;
    EXPECT_EQ(platform::OpenForAppending(path.c_str(), &created, &why), -1);
    EXPECT_FALSE(created);
    ASSERT_NE(why, nullptr);
    EXPECT_STREQ(why, "not a regular file");
    EXPECT_EQ(platform::OpenForReplacing(path.c_str(), &why), -1);
    EXPECT_STREQ(why, "not a regular file");
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(WindowsOutputFilesTest, TheReportIsReplacedWholeAndNothingIsLeftBeside) {
  TempDir dir;
  const std::string page = FileIn(dir, "report.html");
  std::string error;
  ASSERT_TRUE(platform::ReplaceFile(page, "first", &error)) << error;
  ASSERT_TRUE(platform::ReplaceFile(page, "second, longer", &error)) << error;
  EXPECT_EQ(ReadWholeFile(page), "second, longer");
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u) << "a temporary file was left beside the page";
  const std::string folder = FileIn(dir, "folder.html");
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(platform::ReplaceFile(folder, "x", &error));
  EXPECT_EQ(error, "not a regular file");
  EXPECT_FALSE(platform::ReplaceFile(FileIn(dir, "no/such/folder.html"), "x", &error));
}

TEST(WindowsOutputFilesTest, TheFolderOfAPathTakesEitherSlash) {
  struct Case {
    const char* path;
    const char* folder;
  };
  for (const Case& c : {Case{"matchlog.csv", "."}, Case{"logs\\matchlog.csv", "logs"},
                        Case{"C:\\Users\\player\\matchlog.csv", "C:\\Users\\player"}, Case{"C:\\matchlog.csv", "C:\\"},
                        Case{"C:/games/matchlog.csv", "C:/games"}, Case{"/matchlog.csv", "/"}}) {
    EXPECT_EQ(platform::FolderOf(c.path), c.folder) << c.path;
  }
}

}  // namespace
}  // namespace vantor::test
