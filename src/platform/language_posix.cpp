// Without a locale variable a POSIX system speaks the C locale: English.
#include "platform/language.h"

namespace vantor::platform {

bool SystemSpeaksSimplifiedChinese() { return false; }

}  // namespace vantor::platform
