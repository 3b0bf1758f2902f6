// The one console writer: every text the monitor shows goes through here, whole and flushed at once.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/printf_format.h"

namespace vantor::console {

enum class Stream { Out, Err };

// Where finished texts go. The default writes to file descriptors 1 and 2; tests install their own.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void Write(Stream stream, std::string_view text) = 0;
};

// Reads the locale (call once at start-up, before threads): decides whether Chinese texts,
// stored as UTF-8, must be converted to a GB code page on the way out.
void InitConsoleEncoding();

// printf-style texts to standard output and standard error. Each call is one write.
void Print(const char* format, ...) VANTOR_PRINTF_FORMAT(1, 2);
void PrintErr(const char* format, ...) VANTOR_PRINTF_FORMAT(1, 2);

// An already formatted text.
void Write(Stream stream, std::string_view text);

// Sends the texts meant for standard output to standard error instead (true), or back (false): when
// standard output carries the event stream, the console text must not mix into it.
void SendOutputToStandardError(bool toErr);

// Installs a sink for the whole process; nullptr brings back the terminal.
void SetOutputSink(OutputSink* sink);

// --color: whether the texts keep their colour sequences and bells.
enum class ColourChoice { kAuto, kAlways, kNever };

// The rule for one output: auto shows colours only on a terminal, and never when the player asked for
// none with a non-empty NO_COLOR, nor on a terminal that cannot show them (TERM=dumb). noColor and term
// are the variables' values, nullptr when not set.
bool ShowsColour(ColourChoice choice, bool isTerminal, const char* noColor, const char* term);

// Applies the choice to standard output and standard error, each on its own (call once at start-up,
// before threads). Until then every text keeps its colours, as it always has.
void ChooseColour(ColourChoice choice);

// Copies text into out without its colour sequences (ESC [ digits and semicolons m) and bells (BEL);
// every other byte, UTF-8 and other escape sequences included, stays. out has room for text.size() bytes;
// returns the bytes written.
size_t StripColour(std::string_view text, char* out);

}  // namespace vantor::console
