// The files the monitor writes that lost something on the way, named again when the run ends.
#pragma once

#include <string_view>

namespace vantor::platform {

// Notes that output (how the player knows it: "event file", "match log", "report", "capture recording")
// at path could not be written whole, for why. The first reason of each output is kept; its own message
// at the moment of the failure is the writer's to print.
void NoteOutputFailure(std::string_view output, std::string_view path, std::string_view why);

// The output at path was written whole again (a report page replaced whole): an earlier failure no
// longer stands.
void NoteOutputWritten(std::string_view output, std::string_view path);

// The end of a run: one line on standard error per output that is not whole, saying which and why.
// True when there was one, so the run ends with kExitOutputIncomplete.
bool SayOutputFailures();

// Forgets every failure noted (a test starting afresh).
void ForgetOutputFailures();

}  // namespace vantor::platform
