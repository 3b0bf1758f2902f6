// Where the keyboard thread takes its keys and typed answers from: the player's terminal unless replaced.
#pragma once

#include <cstddef>

namespace vantor {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // One key, unechoed, as its byte; -1 at end of input.
  virtual int ReadKey() = 0;
  // One echoed line into buf (cut to fit, newline removed, the rest of the line consumed).
  // False at end of input with nothing read.
  virtual bool ReadLine(char* buf, size_t size) = 0;
};

// Installs a source for the whole process; nullptr brings back the terminal. The source must outlive
// every keyboard thread that may still read from it.
void SetKeySource(KeySource* source);

// The installed source, or the terminal.
KeySource& CurrentKeySource();

}  // namespace vantor
