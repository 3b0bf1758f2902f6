// Texts from outside the monitor made safe to show: UTF-8 repaired, controls and direction marks replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantor::platform {

// U+FFFD, which stands for whatever a text from outside may not show.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The C0 controls (U+0000 to U+001F) a reader keeps, as bit n for the character n: a writer that escapes
// them itself keeps them all, the page keeps its tab.
using KeptControls = uint32_t;
inline constexpr KeptControls kKeepNoControl = 0;
inline constexpr KeptControls kKeepTab = 1u << '\t';
inline constexpr KeptControls kKeepEveryC0Control = 0xFFFF'FFFFu;

// One character of a text as it may be shown: its own bytes or U+FFFD, and how many bytes of the text it
// stands for (at least one).
struct ShownCharacter {
  std::string_view shown;
  size_t taken;
};

// The character at text[at] (at < text.size()) of a text from the network, a lookup tool, the keyboard or
// an event file. U+FFFD stands for each byte that does not start valid UTF-8 (overlong forms, surrogates
// and code points beyond U+10FFFF included), and for a whole character that would steer the terminal or
// the page rather than be read: a C0 control not kept, DEL, a C1 control (U+0080 to U+009F, which some
// terminals take as the start of an escape sequence), and the marks that reverse or hide the direction of
// the text around them (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069, U+FEFF): an
// opponent's name holding U+202E would turn the rest of its line or cell around.
ShownCharacter NextShownCharacter(std::string_view text, size_t at, KeptControls kept = kKeepNoControl);

// The whole text, each character as above.
std::string SafeText(std::string_view text, KeptControls kept = kKeepNoControl);

// The whole text, each character as above, into out (outSize bytes, terminated, not overlapping text),
// cut to fit between characters. Returns the bytes written before the terminator.
size_t CopySafeText(char* out, size_t outSize, std::string_view text, KeptControls kept = kKeepNoControl);

}  // namespace vantor::platform
