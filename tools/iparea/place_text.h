// The line a location tool prints, made from what the current and the older data say.
#pragma once

#include <optional>
#include <string>

#include "location_data.h"

namespace vantor::iparea {

enum class PlaceLanguage { kEnglish, kSimplifiedChinese };

// Where an address is: the current data's row when it names a country, else the older data's.
std::optional<CurrentPlace> WhereItIs(const std::optional<CurrentPlace>& current,
                                      const std::optional<NamedPlace>& older);

// "City, Country", else "Region, Country", else "Country"; empty when the place is unknown.
std::string EnglishPlaceText(const std::optional<CurrentPlace>& current, const std::optional<NamedPlace>& older);

// Country, region and city in Simplified Chinese, largest first and blank-separated, as far as the
// older data names the place the current data gives. The English text when it has no Chinese name
// for that country.
std::string ChinesePlaceText(const std::optional<CurrentPlace>& current, const std::optional<NamedPlace>& older);

// The text in the chosen language.
std::string PlaceText(PlaceLanguage language, const std::optional<CurrentPlace>& current,
                      const std::optional<NamedPlace>& older);

}  // namespace vantor::iparea
