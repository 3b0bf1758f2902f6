// Which language the player's system speaks: Simplified Chinese or English.
#pragma once

namespace vantor::platform {

// True when the first set, non-empty one of LC_ALL, LC_MESSAGES and LANG starts with "zh_CN". Where none
// is set, the system's own choice: on Windows a user interface in Chinese (Simplified, PRC); elsewhere
// English.
bool LocaleIsSimplifiedChinese();

// The system's own choice, for when no variable says: true for a Windows user interface language of
// 2052, Chinese (Simplified, PRC).
bool SystemSpeaksSimplifiedChinese();

}  // namespace vantor::platform
