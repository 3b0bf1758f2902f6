// Location tool Chinese systems ask about IPv4 addresses: the place in Simplified Chinese where known.
#include "location_tool.h"

int main(int argc, char** argv) {
  return vantor::iparea::RunPlaceTool(argc, argv, vantor::iparea::PlaceLanguage::kSimplifiedChinese);
}
