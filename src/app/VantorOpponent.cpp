// Entry point of the console network monitor.
#include "app/program.h"
#include "platform/program_start.h"

int main(int argc, char** argv) {
  vantor::platform::PrepareProgram(&argc, &argv);
  return vantor::RunProgram(argc, argv);
}
