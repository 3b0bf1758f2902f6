// The Windows user interface language; 2052 is Chinese (Simplified, PRC).
#include "platform/language.h"

#include <windows.h>

namespace vantor::platform {

bool SystemSpeaksSimplifiedChinese() {
  constexpr LANGID kSimplifiedChinesePrc = 2052;
  return GetUserDefaultUILanguage() == kSimplifiedChinesePrc;
}

}  // namespace vantor::platform
