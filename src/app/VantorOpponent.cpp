// Entry point of the console network monitor.
#include "app/program.h"
#include "platform/program_arguments.h"

int main(int argc, char** argv) {
  vantor::platform::TakeArgumentsAsUtf8(&argc, &argv);
  return vantor::RunProgram(argc, argv);
}
