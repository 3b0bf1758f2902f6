// The whole of a location tool: its command line, its data folder and the one line it prints.
#pragma once

#include "place_text.h"

namespace vantor::iparea {

// Runs a location tool that answers in language. With an address as the only argument it prints the
// place on one line, or nothing for an address without a known place (exit status 1); "--version"
// prints the version, the data credits and the installed data. The data files are looked for in the
// folder of the running executable.
int RunLocationTool(int argc, char** argv, PlaceLanguage language);

}  // namespace vantor::iparea
