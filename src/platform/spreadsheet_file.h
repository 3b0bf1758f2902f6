// How a new comma-separated file starts so that the system's spreadsheet program reads its UTF-8 text.
#pragma once

namespace vantor::platform {

// Nothing on Linux. On Windows the UTF-8 byte order mark: without it Excel reads the file in the
// system's code page (936 on a Chinese system) and garbles every Chinese name.
#ifdef _WIN32
inline constexpr const char kNewSpreadsheetFileStart[] = "\xEF\xBB\xBF";
#else
inline constexpr const char kNewSpreadsheetFileStart[] = "";
#endif

}  // namespace vantor::platform
