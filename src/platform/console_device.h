// The device under standard output and standard error, for the one console writer (console_out.cpp):
// a terminal, a console window, a file or a pipe.
#pragma once

#include <string_view>

namespace vantor::console {

// Writes a finished text whole to standard output (standardOutput) or standard error, in the encoding
// that device reads. The caller holds the writer's lock.
void WriteToDevice(bool standardOutput, std::string_view text);

// Whether standard output (or standard error) is a terminal or a console window.
bool DeviceIsTerminal(bool standardOutput);

// Whether that terminal shows colour sequences as colours: a POSIX terminal does; a Windows console does
// once its virtual-terminal processing is on, which this turns on, and which a console too old for it
// refuses (its colours then stay off, rather than their sequences showing as text).
bool DeviceShowsColourSequences(bool standardOutput);

}  // namespace vantor::console
