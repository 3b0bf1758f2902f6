// Formats into a stack buffer, drops colours where unwanted, hands the text to the console device whole.
#include "platform/console_out.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/console_device.h"

namespace vantor::console {
namespace {

std::mutex writeLock;                       // held only around one write
std::atomic<OutputSink*> outputSink{nullptr};
std::atomic<bool> outputToStandardError{false};  // standard output carries something else (the event stream)
// Whether the texts that reach standard output and standard error keep their colours and bells.
std::atomic<bool> colourOnOut{true};
std::atomic<bool> colourOnErr{true};

constexpr char kEscape = '\x1b';
constexpr char kBell = '\a';

bool HoldsColour(std::string_view text) {
  return text.find(kEscape) != std::string_view::npos || text.find(kBell) != std::string_view::npos;
}

void Deliver(Stream stream, bool out, std::string_view text) {
  if (OutputSink* sink = outputSink.load(std::memory_order_acquire)) {
    sink->Write(stream, text);
    return;
  }
  std::lock_guard<std::mutex> lock(writeLock);
  WriteToDevice(out, text);
}

void Emit(Stream stream, std::string_view text) {
  const bool out = stream == Stream::Out && !outputToStandardError.load(std::memory_order_relaxed);
  const bool colour = (out ? colourOnOut : colourOnErr).load(std::memory_order_relaxed);
  if (colour || !HoldsColour(text)) {
    Deliver(stream, out, text);
    return;
  }
  // A report line fits the stack; only an unusually long text takes the heap.
  char plain[4096];
  if (text.size() <= sizeof plain) {
    Deliver(stream, out, std::string_view(plain, StripColour(text, plain)));
    return;
  }
  std::string large(text.size(), '\0');
  large.resize(StripColour(text, large.data()));
  Deliver(stream, out, large);
}

void EmitFormatted(Stream stream, const char* format, va_list args) {
  char buffer[4096];
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(n) < sizeof buffer) {
    Emit(stream, std::string_view(buffer, static_cast<size_t>(n)));
  } else {
    std::string large(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), format, again);
    Emit(stream, std::string_view(large.data(), static_cast<size_t>(n)));
  }
  va_end(again);
}

}  // namespace

void Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  EmitFormatted(Stream::Out, format, args);
  va_end(args);
}

void PrintErr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  EmitFormatted(Stream::Err, format, args);
  va_end(args);
}

void Write(Stream stream, std::string_view text) { Emit(stream, text); }

void SendOutputToStandardError(bool toErr) { outputToStandardError.store(toErr, std::memory_order_relaxed); }

void SetOutputSink(OutputSink* sink) { outputSink.store(sink, std::memory_order_release); }

bool ShowsColour(ColourChoice choice, bool isTerminal, const char* noColor, const char* term) {
  if (choice != ColourChoice::kAuto) return choice == ColourChoice::kAlways;
  const bool noneAsked = noColor != nullptr && noColor[0] != '\0';
  const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  return isTerminal && !noneAsked && !dumb;
}

void ChooseColour(ColourChoice choice) {
  const char* noColor = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  for (const bool out : {true, false}) {
    // A terminal that would show the sequences as text counts as none.
    const bool colourTerminal = DeviceIsTerminal(out) && DeviceShowsColourSequences(out);
    (out ? colourOnOut : colourOnErr).store(ShowsColour(choice, colourTerminal, noColor, term), std::memory_order_relaxed);
  }
}

size_t StripColour(std::string_view text, char* out) {
  size_t written = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kBell) continue;
    if (text[i] == kEscape && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = i + 2;
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == ';')) ++end;
      if (end < text.size() && text[end] == 'm') {
        i = end;
        continue;
      }
    }
    out[written++] = text[i];
  }
  return written;
}

}  // namespace vantor::console
