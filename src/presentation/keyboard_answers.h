// Reads the player's typed answers the way the C library's scanf reads "%s" and "%d".
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/keyboard_source.h"

namespace vantor {

// Takes whole lines from the source, so whatever remains of the answer line goes with the answer and
// never turns into keys. Blanks and empty lines before a value are skipped, as scanf skips them.
class AnswerReader {
 public:
  explicit AnswerReader(KeySource& source) : source_(source) {}
  AnswerReader(const AnswerReader&) = delete;
  AnswerReader& operator=(const AnswerReader&) = delete;

  // One blank-delimited word into out, made safe to show (platform/safe_text.h) and cut to fit between
  // characters. False at end of input before any word.
  bool Word(char* out, size_t size);

  // One whole number: optional sign and decimal digits. False, with value untouched, when the next
  // text is not a number or input ends first. A number beyond the int range is held at the limit.
  bool Number(int32_t& value);

 private:
  // Moves past blanks, taking new lines as needed; false at end of input.
  bool SkipBlanks();

  static constexpr size_t kLineSize = 512;
  KeySource& source_;
  char line_[kLineSize] = {};
  size_t length_ = 0;
  size_t pos_ = 0;
};

}  // namespace vantor
