// Why an adapter cannot be used is told in the player's language, at the start and by -D.
#include <gtest/gtest.h>

#include <string>

#include "app/startup.h"

namespace vantor {
namespace {

// A text of Chinese characters holds bytes above 0x7F; an English one holds none.
bool HasChineseCharacters(const std::string& text) {
  for (const unsigned char c : text)
    if (c >= 0x80) return true;
  return false;
}

TEST(AdapterVerdictTest, EveryReasonReadsInChineseAndInEnglish) {
  for (const AdapterVerdict verdict :
       {AdapterVerdict::kUsable, AdapterVerdict::kNoIPv4, AdapterVerdict::kNoPermission, AdapterVerdict::kCannotOpen,
        AdapterVerdict::kOtherLinkType, AdapterVerdict::kLinkLocal, AdapterVerdict::kTapWindows}) {
    SCOPED_TRACE(static_cast<int>(verdict));
    const std::string english = AdapterVerdictText(verdict, false);
    const std::string chinese = AdapterVerdictText(verdict, true);
    EXPECT_FALSE(english.empty());
    EXPECT_FALSE(HasChineseCharacters(english)) << english;
    EXPECT_TRUE(HasChineseCharacters(chinese)) << chinese;
  }
  // The rights a refused adapter lacks are named in the same language as the reason around them.
  EXPECT_EQ(AdapterVerdictText(AdapterVerdict::kNoPermission, true).find("permission"), std::string::npos);
}

}  // namespace
}  // namespace vantor
