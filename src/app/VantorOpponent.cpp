// Entry point of the console network monitor.
#include "app/program.h"
#include "platform/program_start.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  vantor::platform::PrepareProgram(&argc, &argv);
  const int status = vantor::RunProgram(argc, argv);
  // A window opened by a double click would close before the player could read why the program ended.
  vantor::platform::HoldOwnWindowOpen();
  return status;
}
