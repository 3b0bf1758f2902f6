// Name look-ups in the tables the build writes from iso-codes.
#include "place_names.h"

#include <algorithm>
#include <cstring>

#include "place_name_tables.h"

namespace vantor::iparea {
namespace {

// The row whose key equals key in a table sorted by key, or nullptr.
template <typename Row>
const Row* FindRow(std::span<const Row> table, const char* Row::*keyField, const char* key) {
  const auto found = std::lower_bound(table.begin(), table.end(), key, [keyField](const Row& row, const char* k) {
    return std::strcmp(row.*keyField, k) < 0;
  });
  return found != table.end() && std::strcmp((*found).*keyField, key) == 0 ? &*found : nullptr;
}

}  // namespace

const char* EnglishCountryName(const char* code) {
  const CountryNames* row = FindRow(CountryNameTable(), &CountryNames::code, code);
  return row != nullptr ? row->english : nullptr;
}

const char* ChineseCountryName(const char* code) {
  const CountryNames* row = FindRow(CountryNameTable(), &CountryNames::code, code);
  return row != nullptr ? row->chinese : nullptr;
}

std::string RegionKey(const char* countryCode, std::string_view englishName) {
  std::string key = std::string(countryCode) + ':';
  for (const char c : englishName) {
    if (c >= 'A' && c <= 'Z') {
      key += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      key += c;
    }
  }
  return key;
}

const char* ChineseRegionName(const char* countryCode, std::string_view englishName) {
  if (std::strlen(countryCode) != 2) return nullptr;
  const std::string key = RegionKey(countryCode, englishName);
  if (key.size() == 3) return nullptr;  // nothing of the name was left
  const RegionName* row = FindRow(RegionNameTable(), &RegionName::key, key.c_str());
  return row != nullptr ? row->chinese : nullptr;
}

}  // namespace vantor::iparea
