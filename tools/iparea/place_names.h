// Country and region names for the codes and English names the location data carries.
#pragma once

#include <string>
#include <string_view>

namespace vantor::iparea {

// The everyday English name of the country with this ISO 3166-1 alpha-2 code (upper case), or
// nullptr when the code names no country.
const char* EnglishCountryName(const char* code);

// The country's Simplified Chinese name, or nullptr when there is none.
const char* ChineseCountryName(const char* code);

// The Simplified Chinese name of the region of that country the location data calls englishName
// ("Guangdong", "Tokyo"), or nullptr when no region of the country goes by that name or the region
// has no Chinese name.
const char* ChineseRegionName(const char* countryCode, std::string_view englishName);

// "CC:key": the key a region's English name is found under (ASCII letters and digits in lower case,
// everything else left out, as the table writer makes them).
std::string RegionKey(const char* countryCode, std::string_view englishName);

}  // namespace vantor::iparea
