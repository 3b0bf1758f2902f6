// What the program does for a command line: live monitoring, an adapter list, a file, help or version.
#pragma once

namespace vantor {

// Parses the command line and runs what it asks for; returns the exit status.
int RunProgram(int argc, char** argv);

}  // namespace vantor
