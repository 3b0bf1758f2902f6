// Place texts: current data decides where, the older data only lends names.
#include "place_text.h"

#include <strings.h>

#include "country_names.h"

namespace vantor::iparea {
namespace {

bool SameName(const std::string& a, const std::string& b) {
  return !a.empty() && a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string EnglishCountry(const CurrentPlace& where, const std::optional<NamedPlace>& older) {
  if (const char* name = EnglishCountryName(where.countryCode.c_str())) return name;
  if (older && older->countryCode == where.countryCode && !older->country.english.empty()) {
    return older->country.english;
  }
  return where.countryCode;  // a code no table knows is still better than nothing
}

// "part, country", or the country alone when the part is missing or only repeats it (Singapore).
std::string WithCountry(const std::string& part, const std::string& country) {
  if (part.empty() || SameName(part, country)) return country;
  return part + ", " + country;
}

void AddChinese(std::string& text, const std::string& name) {
  if (name.empty() || text.ends_with(name)) return;  // Beijing the region and Beijing the city
  text += ' ';
  text += name;
}

}  // namespace

std::optional<CurrentPlace> WhereItIs(const std::optional<CurrentPlace>& current,
                                      const std::optional<NamedPlace>& older) {
  if (current && !current->countryCode.empty()) return current;
  if (older && !older->countryCode.empty()) {
    return CurrentPlace{older->countryCode, older->region.english, older->city.english};
  }
  return std::nullopt;
}

std::string EnglishPlaceText(const std::optional<CurrentPlace>& current, const std::optional<NamedPlace>& older) {
  const std::optional<CurrentPlace> where = WhereItIs(current, older);
  if (!where) return {};
  const std::string country = EnglishCountry(*where, older);
  return WithCountry(!where->city.empty() ? where->city : where->region, country);
}

std::string ChinesePlaceText(const std::optional<CurrentPlace>& current, const std::optional<NamedPlace>& older) {
  const std::optional<CurrentPlace> where = WhereItIs(current, older);
  if (!where) return {};
  // Old names are trusted only for the country the current data gives, and below it only for a
  // region or city of the same English name: an address may have moved since.
  if (!older || older->countryCode != where->countryCode || older->country.chinese.empty()) {
    return EnglishPlaceText(current, older);
  }
  std::string text = older->country.chinese;
  if (SameName(older->region.english, where->region)) AddChinese(text, older->region.chinese);
  if (SameName(older->city.english, where->city)) AddChinese(text, older->city.chinese);
  return text;
}

std::string PlaceText(PlaceLanguage language, const std::optional<CurrentPlace>& current,
                      const std::optional<NamedPlace>& older) {
  return language == PlaceLanguage::kSimplifiedChinese ? ChinesePlaceText(current, older)
                                                       : EnglishPlaceText(current, older);
}

}  // namespace vantor::iparea
