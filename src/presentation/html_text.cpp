// Escaping with UTF-8 repair, and local time texts.
#include "presentation/html_text.h"

#include <cstdio>
#include <ctime>

namespace vantor::html {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at text[i], or 0 when the bytes there are not one.
size_t ValidSequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not characters.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace

void AppendEscaped(std::string* out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = ValidSequenceLength(text, i);
    if (length == 0) {
      out->append(kReplacement);
      ++i;
      continue;
    }
    if (length > 1) {
      out->append(text.substr(i, length));
      i += length;
      continue;
    }
    const char c = text[i++];
    switch (c) {
      case '&': out->append("&amp;"); break;
      case '<': out->append("&lt;"); break;
      case '>': out->append("&gt;"); break;
      case '"': out->append("&quot;"); break;
      case '\'': out->append("&#39;"); break;
      default:
        // Control bytes (a colour code's escape among them) have no place on a page.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') out->append(kReplacement);
        else out->push_back(c);
    }
  }
}

std::string Escaped(std::string_view text) {
  std::string out;
  AppendEscaped(&out, text);
  return out;
}

namespace {

std::string Local(int64_t micros, const char* format) {
  const time_t seconds = static_cast<time_t>(micros >= 0 ? micros / 1'000'000 : (micros - 999'999) / 1'000'000);
  tm broken{};
  char text[64] = "";
  if (localtime_r(&seconds, &broken) == nullptr || std::strftime(text, sizeof text, format, &broken) == 0)
    return "?";
  return text;
}

}  // namespace

std::string LocalDateTime(int64_t micros) { return Local(micros, "%Y-%m-%d %H:%M:%S"); }
std::string LocalClock(int64_t micros) { return Local(micros, "%H:%M:%S"); }

}  // namespace vantor::html
