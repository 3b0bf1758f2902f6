// Entry point of the console network monitor.
#include "app/program.h"

int main(int argc, char** argv) { return vantor::RunProgram(argc, argv); }
