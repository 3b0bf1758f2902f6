// Builds one text in a caller's fixed buffer, so a report or a log line leaves in a single write.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "platform/printf_format.h"

namespace vantor {

class TextBuilder {
 public:
  TextBuilder(char* buffer, size_t size) : buffer_(buffer), size_(size) {
    if (size_ > 0) buffer_[0] = '\0';
  }

  // Appends formatted text; what does not fit is cut and marks the text as cut.
  void Append(const char* format, ...) VANTOR_PRINTF_FORMAT(2, 3) {
    if (Full()) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer_ + used_, size_ - used_, format, args);
    va_end(args);
    Advance(n);
  }

  void AppendChar(char c) {
    if (Full()) return;
    buffer_[used_++] = c;
    buffer_[used_] = '\0';
  }

  // True when something did not fit.
  bool Cut() const { return cut_; }
  size_t Length() const { return used_; }
  std::string_view View() const { return std::string_view(buffer_, used_); }

 private:
  bool Full() {
    if (size_ == 0 || used_ + 1 >= size_) {
      cut_ = true;
      return true;
    }
    return false;
  }
  void Advance(int n) {
    if (n < 0) {
      buffer_[used_] = '\0';
      cut_ = true;
      return;
    }
    if (static_cast<size_t>(n) >= size_ - used_) {
      used_ = size_ - 1;
      cut_ = true;
    } else {
      used_ += static_cast<size_t>(n);
    }
  }

  char* buffer_;
  size_t size_;
  size_t used_ = 0;
  bool cut_ = false;
};

}  // namespace vantor
