// Place texts: the place data decides where, the iso-codes tables lend the names.
#include "place_text.h"

#include <strings.h>

#include "place_names.h"

namespace vantor::iparea {
namespace {

bool SameName(const std::string& a, const std::string& b) {
  return !a.empty() && a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool Known(const std::optional<CurrentPlace>& place) { return place && !place->countryCode.empty(); }

// "part, country", or the country alone when the part is missing or only repeats it (Singapore).
std::string WithCountry(const std::string& part, const std::string& country) {
  if (part.empty() || SameName(part, country)) return country;
  return part + ", " + country;
}

}  // namespace

std::string EnglishPlaceText(const std::optional<CurrentPlace>& place) {
  if (!Known(place)) return {};
  const char* name = EnglishCountryName(place->countryCode.c_str());
  // A code no table knows is still better than nothing.
  const std::string country = name != nullptr ? name : place->countryCode;
  return WithCountry(!place->city.empty() ? place->city : place->region, country);
}

std::string ChinesePlaceText(const std::optional<CurrentPlace>& place) {
  if (!Known(place)) return {};
  const char* country = ChineseCountryName(place->countryCode.c_str());
  if (country == nullptr) return EnglishPlaceText(place);
  std::string text = country;
  const char* region = ChineseRegionName(place->countryCode.c_str(), place->region);
  if (region != nullptr && !text.ends_with(region)) {  // 新加坡 the country and 新加坡 the region
    text += ' ';
    text += region;
  }
  return text;
}

std::string PlaceText(PlaceLanguage language, const std::optional<CurrentPlace>& place) {
  return language == PlaceLanguage::kSimplifiedChinese ? ChinesePlaceText(place) : EnglishPlaceText(place);
}

}  // namespace vantor::iparea
