// The locale rule: the variables first, so that a player or a test can choose, then the system's own.
#include "platform/language.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace vantor::platform {

bool LocaleIsSimplifiedChinese() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return std::strncmp(value, "zh_CN", 5) == 0;
  }
  return SystemSpeaksSimplifiedChinese();
}

}  // namespace vantor::platform
