// Entry point of the console network monitor.
#include "capture/startup.h"

int main(int argc, char** argv) { return vantor::RunMonitor(argc, argv); }
