// Entry point of the console network monitor.
#include <cstdio>
#include <cstdlib>

#include "app/program.h"

int main(int argc, char** argv) {
  const int status = vantor::RunProgram(argc, argv);
  // The keyboard, supervisor and monitor threads never end; leaving without running static destructors
  // keeps them from touching objects that are already gone.
  std::fflush(nullptr);
  std::quick_exit(status);
}
