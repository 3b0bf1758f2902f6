// Keys and prompt lines from a pipe on Windows (a script, another program): bytes one by one, lines
// without their line ends, the end of input, and a stop that ends a read waiting for a key.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/terminal.h"

namespace vantor::test {
namespace {

// Standard input a pipe for the test's length; what is written to it comes to the reads.
class PipedInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreatePipe(&readEnd_, &writeEnd_, nullptr, 0));
    before_ = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, readEnd_);
    platform::AllowKeyReads();
  }
  void TearDown() override {
    SetStdHandle(STD_INPUT_HANDLE, before_);
    Close();
    CloseHandle(readEnd_);
    platform::AllowKeyReads();
  }
  void Type(const std::string& text) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writeEnd_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    ASSERT_EQ(written, text.size());
  }
  void Close() {
    if (writeEnd_ != nullptr) CloseHandle(writeEnd_);
    writeEnd_ = nullptr;
  }

 private:
  HANDLE readEnd_ = nullptr;
  HANDLE writeEnd_ = nullptr;
  HANDLE before_ = nullptr;
};

TEST_F(PipedInput, KeysAreBytesAndLinesLoseTheirEndsEitherWay) {
  Type("hq3\r\nsecond line\n");
  EXPECT_EQ(platform::ReadKey(), 'h');
  EXPECT_EQ(platform::ReadKey(), 'q');
  char line[64];
  ASSERT_TRUE(platform::ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "3");
  ASSERT_TRUE(platform::ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "second line");
  Close();
  EXPECT_EQ(platform::ReadKey(), -1);
  EXPECT_FALSE(platform::ReadLine(line, sizeof line));
}

TEST_F(PipedInput, ALongLineIsCutToItsRoom) {
  Type("abcdefghij\n");
  char line[5];
  ASSERT_TRUE(platform::ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "abcd");
}

TEST_F(PipedInput, AStopEndsAReadThatWaitsForAKey) {
  int key = 0;
  std::thread reader([&key] { key = platform::ReadKey(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  platform::StopKeyReads();
  reader.join();
  EXPECT_EQ(key, -1);
  // Until reads are allowed again, a key already typed is not read either.
  Type("x");
  EXPECT_EQ(platform::ReadKey(), -1);
  platform::AllowKeyReads();
  EXPECT_EQ(platform::ReadKey(), 'x');
}

}  // namespace
}  // namespace vantor::test
