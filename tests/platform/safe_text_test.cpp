// Texts from outside made safe to show: which characters stay and which become U+FFFD.
#include "platform/safe_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vantor::platform {
namespace {

constexpr const char* kR = "\xEF\xBF\xBD";  // U+FFFD

struct SafeCase {
  const char* label;
  std::string text;
  std::string shown;
};

TEST(SafeText, EachKindOfCharacter) {
  const std::string r = kR;
  const SafeCase cases[] = {
      {"English", "Tokyo, Japan (AS64496) ~!@#$%^&*()_+{}|:\"<>?", "Tokyo, Japan (AS64496) ~!@#$%^&*()_+{}|:\"<>?"},
      {"Chinese", "日本东京都千代田区。中国广东广州", "日本东京都千代田区。中国广东广州"},
      {"accents, Arabic and Hebrew letters", "K\xC3\xB8" "benhavn \xD8\xA7\xD9\x84 \xD7\xA9", "K\xC3\xB8" "benhavn \xD8\xA7\xD9\x84 \xD7\xA9"},
      {"emoji, with a joiner and a variation selector", "\xF0\x9F\x91\x8D \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB \xE2\x9D\xA4\xEF\xB8\x8F",
       "\xF0\x9F\x91\x8D \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB \xE2\x9D\xA4\xEF\xB8\x8F"},
      {"highest characters", "\xEF\xBF\xBC \xF4\x8F\xBF\xBF", "\xEF\xBF\xBC \xF4\x8F\xBF\xBF"},
      {"the replacement character itself", r, r},
      {"right-to-left override U+202E", "abc\xE2\x80\xAE" "fdp.exe", "abc" + r + "fdp.exe"},
      {"embeddings and overrides U+202A to U+202D", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", r + r + r + r},
      {"isolates U+2066 to U+2069", "\xE2\x81\xA6" "a\xE2\x81\xA7" "b\xE2\x81\xA8" "c\xE2\x81\xA9", r + "a" + r + "b" + r + "c" + r},
      {"marks U+200E, U+200F, U+061C", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", r + r + r},
      {"byte order mark U+FEFF", "\xEF\xBB\xBFName", r + "Name"},
      {"neighbours of the marks stay", "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B\xEF\xBB\xBE",
       "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B\xEF\xBB\xBE"},
      {"C1 controls U+0080, U+0085, U+009B, U+009F", "a\xC2\x80" "b\xC2\x85" "c\xC2\x9B" "31m\xC2\x9F", "a" + r + "b" + r + "c" + r + "31m" + r},
      {"just past C1: U+00A0", "\xC2\xA0", "\xC2\xA0"},
      {"C0 controls and DEL", std::string("a\0b\x01\x1b[31m\n\r\t\x1f\x7f~", 15), "a" + r + "b" + r + r + "[31m" + r + r + r + r + r + "~"},
      {"a byte that starts nothing", "a\x80" "b\xBF" "c\xFF" "d\xFE", "a" + r + "b" + r + "c" + r + "d" + r},
      {"leads that start no character", "\xC0\xAF \xC1\xBF \xF5\x80\x80\x80", r + r + " " + r + r + " " + r + r + r + r},
      {"overlong forms", "\xE0\x80\xAF \xF0\x80\x80\xAF \xE0\x9F\xBF", r + r + r + " " + r + r + r + r + " " + r + r + r},
      {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", r + r + r + r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"a sequence cut short", "ab\xE4\xB8", "ab" + r + r},
      {"a sequence broken by ASCII", "\xE4" "a\xE4\xB8" "b", r + "a" + r + r + "b"},
      {"an overlong C1 control", "\xE0\x82\x85", r + r + r},
  };
  for (const SafeCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(SafeText(c.text), c.shown);
  }
}

TEST(SafeText, OnlyTheKeptC0ControlsStay) {
  EXPECT_EQ(SafeText("a\tb\nc", kKeepTab), std::string("a\tb") + kR + "c");
  EXPECT_EQ(SafeText("\x1b[0m\t\x7f\xC2\x9B", kKeepEveryC0Control), std::string("\x1b[0m\t") + kR + kR);
  EXPECT_EQ(SafeText(std::string("\0", 1), kKeepEveryC0Control), std::string("\0", 1));
}

// The copy is cut between characters, and a replacement that does not fit is left out whole.
TEST(SafeText, CopyCutsBetweenCharacters) {
  const struct {
    std::string text;
    size_t size;
    std::string copied;
  } cases[] = {
      {"abc", 4, "abc"},
      {"abcd", 4, "abc"},
      {"ab中", 5, "ab"},
      {"ab中", 6, "ab中"},
      {"a\xE2\x80\xAE", 4, "a"},
      {"a\xE2\x80\xAE", 5, std::string("a") + kR},
      {"a\xC2\x85" "b", 6, std::string("a") + kR + "b"},
      {"\x01", 1, ""},
      {"", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.size));
    char out[16];
    std::memset(out, 'z', sizeof out);
    const size_t written = CopySafeText(out, c.size, c.text);
    EXPECT_EQ(std::string(out), c.copied);
    EXPECT_EQ(written, c.copied.size());
    EXPECT_EQ(out[c.size], 'z') << "a byte written beyond the room";
  }
  char untouched = 'z';
  EXPECT_EQ(CopySafeText(&untouched, 0, "abc"), 0u);
  EXPECT_EQ(untouched, 'z');
}

}  // namespace
}  // namespace vantor::platform
