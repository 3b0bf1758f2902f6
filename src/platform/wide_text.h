// UTF-8 texts to and from the UTF-16 of the Windows interfaces (Windows only).
#pragma once

#include <string>
#include <string_view>

namespace vantor::platform {

// UTF-8 to UTF-16; bytes that are no UTF-8 become U+FFFD.
std::wstring WideText(std::string_view text);

// UTF-16 to UTF-8.
std::string Utf8Text(std::wstring_view text);

}  // namespace vantor::platform
