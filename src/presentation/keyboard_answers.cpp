// scanf-style reading of words and whole numbers from typed lines, bounded by the caller's buffers.
#include "presentation/keyboard_answers.h"

#include <cstring>
#include <limits>
#include <string_view>

#include "platform/safe_text.h"

namespace vantor {
namespace {

// The C locale's white space, which is what scanf skips.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool AnswerReader::SkipBlanks() {
  for (;;) {
    while (pos_ < length_ && IsBlank(line_[pos_])) ++pos_;
    if (pos_ < length_) return true;
    if (!source_.ReadLine(line_, sizeof line_)) return false;
    length_ = strnlen(line_, sizeof line_);
    pos_ = 0;
  }
}

bool AnswerReader::Word(char* out, size_t size) {
  if (!SkipBlanks()) return false;
  const size_t start = pos_;
  while (pos_ < length_ && !IsBlank(line_[pos_])) ++pos_;
  // A typed word goes to the console, the match log, the events and the page: a pasted control or
  // direction mark must not steer any of them.
  platform::CopySafeText(out, size, std::string_view(line_ + start, pos_ - start));
  return true;
}

bool AnswerReader::Number(int32_t& value) {
  if (!SkipBlanks()) return false;
  size_t at = pos_;
  bool negative = false;
  if (line_[at] == '+' || line_[at] == '-') negative = line_[at++] == '-';
  if (at >= length_ || !IsDigit(line_[at])) return false;
  // Gathered as a negative magnitude so that the lowest int fits; held at the limit once beyond it.
  constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
  int64_t magnitude = 0;
  for (; at < length_ && IsDigit(line_[at]); ++at) {
    magnitude = magnitude * 10 - (line_[at] - '0');
    if (magnitude < kLowest) magnitude = kLowest - 1;
  }
  pos_ = at;
  int64_t result = negative ? magnitude : -magnitude;
  if (result < kLowest) result = kLowest;
  if (result > std::numeric_limits<int32_t>::max()) result = std::numeric_limits<int32_t>::max();
  value = static_cast<int32_t>(result);
  return true;
}

}  // namespace vantor
