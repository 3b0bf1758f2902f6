// Lookup tool for the network an address belongs to: its AS number and operator, IPv4 and IPv6.
#include "location_tool.h"

int main(int argc, char** argv) { return vantor::iparea::RunOperatorTool(argc, argv); }
