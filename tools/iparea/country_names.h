// English country names for the two-letter codes the current location data carries.
#pragma once

namespace vantor::iparea {

// The everyday English name of the country with this ISO 3166-1 alpha-2 code (upper case), or
// nullptr when the code names no country.
const char* EnglishCountryName(const char* code);

}  // namespace vantor::iparea
