// Keys and typed answers from a script, for the keyboard thread in tests.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/keyboard_source.h"
#include "support/session_state.h"

namespace vantor::test {

// Keys and answer lines from one script, read the way a piped standard input is read. Notes the input
// mode at every read, and refuses to be read on and on after the script has ended.
class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(std::string script) : script_(std::move(script)) {}

  int ReadKey() override {
    typingAtKey.push_back(CurrentTracker().View().playerTyping);
    if (onFirstKey && typingAtKey.size() == 1) onFirstKey();
    return NextByte();
  }
  bool ReadLine(char* buf, size_t size) override {
    typingAtLine.push_back(CurrentTracker().View().playerTyping);
    size_t used = 0;
    bool any = false;
    for (int byte = NextByte(); byte >= 0; byte = NextByte()) {
      any = true;
      if (byte == '\n') break;
      if (used + 1 < size) buf[used++] = static_cast<char>(byte);
    }
    buf[used] = '\0';
    return any;
  }

  std::vector<int> typingAtKey;
  std::vector<int> typingAtLine;
  void (*onFirstKey)() = nullptr;

 private:
  int NextByte() {
    if (pos_ < script_.size()) return static_cast<unsigned char>(script_[pos_++]);
    if (++readsPastEnd_ > 3) throw std::runtime_error("keyboard thread keeps reading after end of input");
    return -1;
  }

  std::string script_;
  size_t pos_ = 0;
  int readsPastEnd_ = 0;
};

}  // namespace vantor::test
