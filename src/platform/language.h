// Which language the player's system speaks: Simplified Chinese or English.
#pragma once

namespace vantor::platform {

// True when the first set, non-empty one of LC_ALL, LC_MESSAGES and LANG starts with "zh_CN".
bool LocaleIsSimplifiedChinese();

}  // namespace vantor::platform
