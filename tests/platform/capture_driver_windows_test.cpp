// Loading Npcap leaves the process's library search path alone: a wpcap.dll missing or not, the lookup
// tools started later and every later load search where they always did.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/capture_driver.h"
#include "support/captured_output.h"

namespace vantor {
namespace {

TEST(CaptureDriverTest, LoadingNpcapLeavesTheLibrarySearchPathAsItWas) {
  ASSERT_TRUE(SetDllDirectoryW(nullptr));
  test::CapturedOutput output;
  // Under wine the tests see a PC without Npcap; on a PC with it the load succeeds. Either way:
  platform::LoadCaptureDriver();
  wchar_t folder[MAX_PATH] = {};
  EXPECT_EQ(GetDllDirectoryW(MAX_PATH, folder), 0u) << "the DLL search path now holds a folder";
}

}  // namespace
}  // namespace vantor
