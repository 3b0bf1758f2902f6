// A match log another program holds open and lets no one write to (Excel on Windows, a lease elsewhere):
// the player hears to close it, the line is kept and written at the next chance, in order; a new log on
// Windows starts with the mark that makes Excel read it as UTF-8, an existing one is appended to as it is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "console/console_helpers.h"
#include "platform/output_failures.h"
#include "presentation/match_log.h"
#include "support/capture_file.h"
#include "support/captured_output.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/wide_text.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#endif

namespace vantor {
namespace {

#ifdef _WIN32
constexpr const char* kNewLogStart = "\xEF\xBB\xBF";
#else
constexpr const char* kNewLogStart = "";
#endif

// Holds the file at path as a spreadsheet program does: open, letting others read it only.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path) {
#ifdef _WIN32
    handle_ = CreateFileW(platform::WideText(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    held_ = handle_ != INVALID_HANDLE_VALUE;
#else
    // A read lease: a writer that will not wait is refused while it lasts. Its holder is told of each such
    // open by SIGIO, which this test lets pass.
    std::signal(SIGIO, SIG_IGN);
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    held_ = fd_ >= 0 && fcntl(fd_, F_SETLEASE, F_RDLCK) == 0;
#endif
  }
  ~HeldFile() { Release(); }
  bool Held() const { return held_; }
  void Release() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
#else
    if (fd_ >= 0) {
      fcntl(fd_, F_SETLEASE, F_UNLCK);
      close(fd_);
    }
    fd_ = -1;
#endif
  }

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
  bool held_ = false;
};

MatchEnded Ended(const char* name, int goals) {
  MatchEnded ended;
  ended.when = {1'700'000'000 + goals, 0};
  ended.mode = kModePeerToPeer;
  std::snprintf(ended.opponentName, sizeof ended.opponentName, "%s", name);
  std::snprintf(ended.opponent, sizeof ended.opponent, "198.18.0.7");
  ended.goals = goals;
  ended.logged = true;
  return ended;
}

class MatchLogHeldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    setenv("LANG", "C", 1);
    platform::ForgetOutputFailures();
    log_ = test::FileIn(dir_, "matchlog.csv");
    TheMatchLogWriter().SetPath(log_);
  }
  void TearDown() override {
    TheMatchLogWriter().SetPath("");
    platform::ForgetOutputFailures();
  }
  // The line the writer makes for ended, as a log written at once holds it.
  std::string LineOf(const MatchEnded& ended) {
    test::TempDir other;
    const std::string path = test::FileIn(other, "one.csv");
    char local[kTimeTextSize];
    EXPECT_TRUE(AppendMatchLog(path.c_str(), FormatTimeText(local, ended.when, kLocalDateTime), ended));
    std::string text = test::ReadWholeFile(path);
    text.erase(0, text.find('\n') + 1);  // the header
    return text;
  }

  test::TempDir dir_;
  std::string log_;
};

// matchlog.csv, and a named station's log beside it, each held in turn while the other is free.
TEST_F(MatchLogHeldTest, AHeldLogKeepsTheLinesAndWritesThemAtTheNextMatchEnd) {
  const struct {
    const char* station;  // the station's name; "" for none
    const char* file;
  } cases[] = {{"", "matchlog.csv"}, {"sofa", "matchlog-sofa.csv"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TheMatchLogWriter().SetPath(log_);
    const std::string path = test::FileIn(dir_, c.file);
    auto ended = [&c](const char* name, int goals) {
      MatchEnded match = Ended(name, goals);
      std::snprintf(match.station.name, sizeof match.station.name, "%s", c.station);
      return match;
    };
    const std::string header = std::string(kNewLogStart) + kMatchLogHeader + "\n";
    {
      test::CapturedOutput output;
      TheMatchLogWriter().Handle(ended("first", 1));
      EXPECT_EQ(output.Err(), "");
    }
    const std::string first = test::ReadWholeFile(path);
    ASSERT_EQ(first.rfind(header, 0), 0u) << first;
    HeldFile spreadsheet(path);
    ASSERT_TRUE(spreadsheet.Held());
    test::CapturedOutput output;
    TheMatchLogWriter().Handle(ended("second", 2));
    TheMatchLogWriter().Handle(ended("third", 3));
    EXPECT_EQ(test::ReadWholeFile(path), first);
    const std::string said = "\nThe match log " + path + " is held by another program: close " + c.file +
                             " in the spreadsheet program; this match's line is kept and written at the next chance\n";
    EXPECT_EQ(output.Err(), said + said);
    spreadsheet.Release();
    TheMatchLogWriter().Handle(ended("fourth", 4));
    const std::string all = test::ReadWholeFile(path);
    const size_t second = all.find(",second,");
    const size_t third = all.find(",third,");
    const size_t fourth = all.find(",fourth,");
    ASSERT_NE(second, std::string::npos) << all;
    EXPECT_LT(second, third);
    EXPECT_LT(third, fourth);
    EXPECT_EQ(all, first + LineOf(Ended("second", 2)) + LineOf(Ended("third", 3)) + LineOf(Ended("fourth", 4)));
    EXPECT_EQ(output.Err(), said + said);
    EXPECT_FALSE(platform::SayOutputFailures());
  }
}

TEST_F(MatchLogHeldTest, TheEndOfTheRunWritesTheKeptLinesOrSaysTheyAreLost) {
  TheMatchLogWriter().Handle(Ended("first", 1));
  {
    HeldFile spreadsheet(log_);
    ASSERT_TRUE(spreadsheet.Held());
    test::CapturedOutput output;
    TheMatchLogWriter().Handle(Ended("second", 2));
    spreadsheet.Release();
    TheMatchLogWriter().WriteKeptLines();  // the orderly end
  }
  EXPECT_NE(test::ReadWholeFile(log_).find(",second,"), std::string::npos);
  EXPECT_FALSE(platform::SayOutputFailures());

  HeldFile spreadsheet(log_);
  ASSERT_TRUE(spreadsheet.Held());
  test::CapturedOutput output;
  TheMatchLogWriter().Handle(Ended("third", 3));
  TheMatchLogWriter().WriteKeptLines();
  EXPECT_NE(output.Err().find("\nUnable to open the match log " + log_ +
                              ": another program holds it open; the lines of 1 matches are lost\n"),
            std::string::npos)
      << output.Err();
  EXPECT_TRUE(platform::SayOutputFailures());
}

TEST_F(MatchLogHeldTest, OnlyANewLogStartsWithTheSpreadsheetMark) {
  TheMatchLogWriter().Handle(Ended("first", 1));
  const std::string made = test::ReadWholeFile(log_);
  EXPECT_EQ(made.rfind(std::string(kNewLogStart) + kMatchLogHeader + "\n", 0), 0u) << made;
  EXPECT_EQ(made.substr(made.find('\n') + 1), LineOf(Ended("first", 1)));
  // A log from before, without the mark, is appended to as it is.
  const std::string earlier = std::string(kMatchLogHeader) + "\nan earlier line\n";
  std::ofstream(log_, std::ios::binary | std::ios::trunc) << earlier;
  TheMatchLogWriter().Handle(Ended("second", 2));
  EXPECT_EQ(test::ReadWholeFile(log_), earlier + LineOf(Ended("second", 2)));
}

}  // namespace
}  // namespace vantor
