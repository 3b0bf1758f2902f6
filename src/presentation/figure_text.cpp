// Durations and figures as text.
#include "presentation/figure_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantor {

std::string DurationText(double seconds) {
  // A count of seconds beyond what a whole number holds (only a made-up event file has one) shows as the
  // longest rather than as a count that overflowed.
  constexpr double kLongestSeconds = 9e18;
  const long long whole = seconds > 0 && std::isfinite(seconds) ? std::llround(std::min(seconds, kLongestSeconds)) : 0;
  char text[64];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

std::string FigureText(double value, int decimals) {
  if (value < 0 || !std::isfinite(value)) return "\xE2\x80\x93";  // an en dash: no such figure
  char text[352];  // the largest double written in full
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string figure = text;
  if (figure.find('.') != std::string::npos) {
    while (figure.back() == '0') figure.pop_back();
    if (figure.back() == '.') figure.pop_back();
  }
  return figure;
}

std::string AddressAndPort(std::string_view address, uint16_t port) {
  if (address.empty()) return "";
  // IPv6 in brackets, so the port cannot be read as a part of the address. Appended piece by piece:
  // g++ 12 warns wrongly (-Wrestrict) about "[" + std::string at -O3.
  const bool six = address.find(':') != std::string_view::npos;
  std::string text;
  if (six) text += '[';
  text += address;
  if (six) text += ']';
  text += ':';
  text += std::to_string(port);
  return text;
}

}  // namespace vantor
