// The name tables the build writes from Debian's iso-codes (make_place_names.py), sorted by key.
#pragma once

#include <span>

namespace vantor::iparea {

// One country: its ISO 3166-1 alpha-2 code, everyday English name and Simplified Chinese name
// (nullptr where iso-codes has none).
struct CountryNames {
  const char* code;
  const char* english;
  const char* chinese;
};

// One way the location data may write a region's English name, as "CC:key" (the country code, then
// the name's ASCII letters and digits in lower case), and the region's Simplified Chinese name.
struct RegionName {
  const char* key;
  const char* chinese;
};

std::span<const CountryNames> CountryNameTable();
std::span<const RegionName> RegionNameTable();

}  // namespace vantor::iparea
