// Location tool the monitor asks about IPv4 addresses: the place in English.
#include "location_tool.h"

int main(int argc, char** argv) {
  return vantor::iparea::RunPlaceTool(argc, argv, vantor::iparea::PlaceLanguage::kEnglish);
}
