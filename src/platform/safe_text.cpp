// UTF-8 repair and the replacement of controls and direction marks in texts from outside.
#include "platform/safe_text.h"

#include <cstring>

namespace vantor::platform {
namespace {

// A valid UTF-8 sequence's length and code point; length 0 when the bytes at text[at] are not one.
struct Decoded {
  size_t length;
  char32_t code;
};

Decoded Decode(std::string_view text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {1, lead};
  size_t length = 0;
  char32_t code = 0;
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
    return {0, 0};
  }
  if (at + length > text.size()) return {0, 0};
  for (size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return {0, 0};
    code = (code << 6) | (byte(at + k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not characters.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF))
    return {0, 0};
  return {length, code};
}

// Arabic letter mark, left-to-right and right-to-left marks, the embeddings and overrides, the isolates,
// and the byte order mark (a zero-width no-break space inside a text).
bool TurnsOrHidesDirection(char32_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

bool IsReplaced(char32_t code, KeptControls kept) {
  if (code < 0x20) return (kept & (1u << code)) == 0;
  return (code >= 0x7F && code <= 0x9F) || TurnsOrHidesDirection(code);
}

}  // namespace

ShownCharacter NextShownCharacter(std::string_view text, size_t at, KeptControls kept) {
  const Decoded character = Decode(text, at);
  if (character.length == 0) return {kReplacementCharacter, 1};
  if (IsReplaced(character.code, kept)) return {kReplacementCharacter, character.length};
  return {text.substr(at, character.length), character.length};
}

std::string SafeText(std::string_view text, KeptControls kept) {
  std::string safe;
  safe.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const ShownCharacter character = NextShownCharacter(text, at, kept);
    safe.append(character.shown);
    at += character.taken;
  }
  return safe;
}

size_t CopySafeText(char* out, size_t outSize, std::string_view text, KeptControls kept) {
  if (outSize == 0) return 0;
  size_t used = 0;
  for (size_t at = 0; at < text.size();) {
    const ShownCharacter character = NextShownCharacter(text, at, kept);
    if (used + character.shown.size() >= outSize) break;
    std::memcpy(out + used, character.shown.data(), character.shown.size());
    used += character.shown.size();
    at += character.taken;
  }
  out[used] = '\0';
  return used;
}

}  // namespace vantor::platform
