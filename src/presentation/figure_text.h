// A match's figures and parties written as a player reads them, the same on the console and in the report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantor {

// "1:47" or "1:02:05": a match's length, rounded to whole seconds.
std::string DurationText(double seconds);

// A figure with no more decimals than it needs: 40 -> "40", 40.50 -> "40.5"; negative: "–" (none).
std::string FigureText(double value, int decimals);

// "198.19.0.2:30001", or "[2001:db8::7]:3658" for an IPv6 address; "" without an address.
std::string AddressAndPort(std::string_view address, uint16_t port);

}  // namespace vantor
