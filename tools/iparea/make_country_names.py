#!/usr/bin/env python3
"""Writes country_names.cpp, the English country names by ISO 3166-1 code, from Debian's iso-codes."""
import json
import pathlib
import sys

SOURCE = "/usr/share/iso-codes/json/iso_3166-1.json"

# Short everyday names where the standard's name is long or has a comma (the monitor drops commas).
EVERYDAY_NAMES = {
    "BQ": "Caribbean Netherlands",
    "CC": "Cocos Islands",
    "CD": "DR Congo",
    "FK": "Falkland Islands",
    "FM": "Micronesia",
    "MF": "Saint Martin",
    "PS": "Palestine",
    "RU": "Russia",
    "SH": "Saint Helena",
    "SX": "Sint Maarten",
    "VA": "Vatican City",
    "VG": "British Virgin Islands",
    "VI": "U.S. Virgin Islands",
    "XK": "Kosovo",  # user-assigned code that the location data uses; not in the standard
}


def main() -> None:
    source = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    countries = json.loads(pathlib.Path(source).read_text(encoding="utf-8"))["3166-1"]
    names = {c["alpha_2"]: c.get("common_name", c["name"]) for c in countries}
    names.update(EVERYDAY_NAMES)
    rows = "\n".join(f'    {{"{code}", "{name}"}},' for code, name in sorted(names.items()))
    text = f"""// English country names by ISO 3166-1 code (written by make_country_names.py from Debian's iso-codes).
#include "country_names.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vantor::iparea {{
namespace {{

struct CountryName {{
  const char* code;
  const char* name;
}};

// Sorted by code for the binary search below.
constexpr CountryName kCountryNames[] = {{
{rows}
}};

}}  // namespace

const char* EnglishCountryName(const char* code) {{
  const auto* end = std::end(kCountryNames);
  const auto* found = std::lower_bound(std::begin(kCountryNames), end, code,
                                       [](const CountryName& row, const char* key) {{
                                         return std::strcmp(row.code, key) < 0;
                                       }});
  return found != end && std::strcmp(found->code, code) == 0 ? found->name : nullptr;
}}

}}  // namespace vantor::iparea
"""
    pathlib.Path(__file__).with_name("country_names.cpp").write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
