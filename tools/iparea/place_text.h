// The line a place tool prints, made from what the place data says.
#pragma once

#include <optional>
#include <string>

#include "location_data.h"

namespace vantor::iparea {

enum class PlaceLanguage { kEnglish, kSimplifiedChinese };

// "City, Country", else "Region, Country", else "Country"; empty when the place is unknown.
std::string EnglishPlaceText(const std::optional<CurrentPlace>& place);

// Country and region in Simplified Chinese, largest first and blank-separated, as far as Chinese
// names exist (the cities of the data have none). The English text when the country has none.
std::string ChinesePlaceText(const std::optional<CurrentPlace>& place);

// The text in the chosen language.
std::string PlaceText(PlaceLanguage language, const std::optional<CurrentPlace>& place);

}  // namespace vantor::iparea
