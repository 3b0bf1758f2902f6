// The whole of a lookup tool: its command line, its data folder and the one line it prints.
#pragma once

#include "place_text.h"

namespace vantor::iparea {

// Runs a place tool that answers in language. With an address as the only argument it prints the
// place on one line, or nothing for an address without a known place (exit status 1); "--version"
// prints the version, the data credits and the installed data. The data folder is the machine's
// (see location/location_data_folder.h), found from the folder of the running executable.
int RunPlaceTool(int argc, char** argv, PlaceLanguage language);

// Runs the operator tool: the same command line, printing "AS15169 Google LLC" for an address.
int RunOperatorTool(int argc, char** argv);

}  // namespace vantor::iparea
