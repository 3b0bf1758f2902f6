// Escaping with UTF-8 repair, and local time texts.
#include "presentation/html_text.h"

#include <cstdio>
#include <ctime>

#include "platform/calendar.h"
#include "platform/safe_text.h"

namespace vantor::html {

void AppendEscaped(std::string* out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    // The page keeps a text's tab; every other control, direction mark and broken byte shows as U+FFFD.
    const platform::ShownCharacter character = platform::NextShownCharacter(text, i, platform::kKeepTab);
    i += character.taken;
    if (character.shown.size() != 1) {
      out->append(character.shown);
      continue;
    }
    const char c = character.shown[0];
    switch (c) {
      case '&': out->append("&amp;"); break;
      case '<': out->append("&lt;"); break;
      case '>': out->append("&gt;"); break;
      case '"': out->append("&quot;"); break;
      case '\'': out->append("&#39;"); break;
      default: out->push_back(c);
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
  if (!platform::LocalCalendar(seconds, &broken) || std::strftime(text, sizeof text, format, &broken) == 0)
    return "?";
  return text;
}

}  // namespace

std::string LocalDateTime(int64_t micros) { return Local(micros, "%Y-%m-%d %H:%M:%S"); }
std::string LocalClock(int64_t micros) { return Local(micros, "%H:%M:%S"); }

}  // namespace vantor::html
