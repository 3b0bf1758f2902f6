#!/usr/bin/env python3
"""Writes the country and region name tables of the location tools from Debian's iso-codes.

Run by the build: python3 make_place_names.py OUTPUT.cpp [ISO_CODES_JSON_FOLDER LOCALE_FOLDER]

Countries get their English everyday name and their Simplified Chinese name. Regions (ISO 3166-2
subdivisions) get their Simplified Chinese name under keys made from their English names, so that
the English region names of the location data find them: the standard's name, its English
translation (Bayern: Bavaria), the name without the romanised word for "province" or "city" the data
leaves out (Guangdong Sheng: Guangdong), and a leading part that no other region of the country shares
(Jakarta Raya: Jakarta). Regions without a Chinese translation get no row.
"""
import gettext
import json
import pathlib
import re
import sys
import unicodedata

JSON_FOLDER = "/usr/share/iso-codes/json"
LOCALE_FOLDER = "/usr/share/locale"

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

# Romanised words for "province", "city", "autonomous region" and the like, which the standard keeps
# at the end of a name and the location data leaves out (Beijing Shi, Seoul-teukbyeolsi, Gyeonggi-do).
TRAILING_KIND_WORDS = {
    "sheng", "shi", "zizhiqu", "sar", "do", "teukbyeolsi", "gwangyeoksi", "teukbyeoljachido",
    "teukbyeoljachisi", "province", "state", "region", "prefecture",
}


def catalogue(locale_folder: pathlib.Path, language: str, domain: str) -> gettext.NullTranslations:
    path = locale_folder / language / "LC_MESSAGES" / f"{domain}.mo"
    with path.open("rb") as mo:
        return gettext.GNUTranslations(mo)


def translated(names: gettext.NullTranslations, text: str):
    result = names.gettext(text)
    return result if result != text else None


def words(name: str) -> list:
    """Lower-case ASCII words of a name: accents folded, bracketed parts ("Wales [Cymru]") left out."""
    folded = "".join(c for c in unicodedata.normalize("NFKD", name) if not unicodedata.combining(c))
    folded = re.sub(r"\[.*?\]|\(.*?\)", " ", folded)
    return [w for w in re.split(r"[^a-z0-9]+", folded.lower()) if w]


def tool_key(name: str) -> str:
    """The key the tools make of a name: ASCII letters and digits, lower case, nothing else."""
    return "".join(c for c in name.lower() if c.isascii() and c.isalnum())


def without_kind_words(w: list) -> list:
    while len(w) > 1 and w[-1] in TRAILING_KIND_WORDS:
        w = w[:-1]
    return w


def exact_keys(name: str) -> set:
    """The name, and the name without its trailing kind words one by one (Guangxi Zhuangzu Zizhiqu)."""
    w = words(name)
    keys = {"".join(w), tool_key(name)}
    while len(w) > 1 and w[-1] in TRAILING_KIND_WORDS:
        w = w[:-1]
        keys.add("".join(w))
    return keys


def leading_keys(name: str) -> set:
    w = without_kind_words(words(name))
    return {"".join(w[:n]) for n in range(1, len(w))}


def region_rows(subdivisions: list, chinese: gettext.NullTranslations, english: gettext.NullTranslations) -> dict:
    """'CC:key' -> Chinese name, for keys that name one region of the country (or several of one name)."""
    exact = {}    # 'CC:key' -> list of subdivisions
    leading = {}
    for s in subdivisions:
        country = s["code"][:2]
        names = {s["name"], english.gettext(s["name"])}
        for name in names:
            for key in exact_keys(name):
                exact.setdefault(f"{country}:{key}", []).append(s)
            for key in leading_keys(name):
                leading.setdefault(f"{country}:{key}", []).append(s)

    rows = {}

    def settle(key: str, candidates: list) -> None:
        # The location data names first-level regions: they win over districts of the same name.
        top = [s for s in candidates if "parent" not in s] or candidates
        chosen = {translated(chinese, s["name"]) for s in top}
        if len(chosen) == 1 and None not in chosen:
            rows[key] = chosen.pop()

    for key, candidates in exact.items():
        settle(key, candidates)
    for key, candidates in leading.items():
        if key not in exact and len({s["code"] for s in candidates}) == 1:
            settle(key, candidates)
    return rows


def quoted(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main() -> None:
    output = pathlib.Path(sys.argv[1])
    json_folder = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else JSON_FOLDER)
    locale_folder = pathlib.Path(sys.argv[3] if len(sys.argv) > 3 else LOCALE_FOLDER)

    countries = json.loads((json_folder / "iso_3166-1.json").read_text(encoding="utf-8"))["3166-1"]
    subdivisions = json.loads((json_folder / "iso_3166-2.json").read_text(encoding="utf-8"))["3166-2"]
    country_zh = catalogue(locale_folder, "zh_CN", "iso_3166-1")
    region_zh = catalogue(locale_folder, "zh_CN", "iso_3166-2")
    region_en = catalogue(locale_folder, "en", "iso_3166-2")

    english = {c["alpha_2"]: c.get("common_name", c["name"]) for c in countries}
    english.update(EVERYDAY_NAMES)
    # The everyday name's translation where there is one (韩国, not 大韩民国).
    chinese = {}
    for c in countries:
        everyday = translated(country_zh, c["common_name"]) if "common_name" in c else None
        chinese[c["alpha_2"]] = everyday or translated(country_zh, c["name"])

    country_rows = "\n".join(
        f"    {{{quoted(code)}, {quoted(name)}, {quoted(chinese[code]) if chinese.get(code) else 'nullptr'}}},"
        for code, name in sorted(english.items()))
    region_rows_text = "\n".join(
        f"    {{{quoted(key)}, {quoted(name)}}},"
        for key, name in sorted(region_rows(subdivisions, region_zh, region_en).items()))

    text = f"""// Country and region names by code (written by make_place_names.py from Debian's iso-codes).
#include "place_name_tables.h"

#include <iterator>

namespace vantor::iparea {{
namespace {{

constexpr CountryNames kCountries[] = {{
{country_rows}
}};

constexpr RegionName kRegions[] = {{
{region_rows_text}
}};

}}  // namespace

std::span<const CountryNames> CountryNameTable() {{ return kCountries; }}
std::span<const RegionName> RegionNameTable() {{ return kRegions; }}

}}  // namespace vantor::iparea
"""
    output.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
