// The game's speed-test servers known in advance: one address per region, in report order.
#pragma once

namespace vantor {

struct BuiltinSpeedServer {
  const char* ip;
  const char* name;
};

// Names are shown as they are, blanks included.
inline constexpr BuiltinSpeedServer kBuiltinSpeedServerRows[] = {
    {"203.0.113.10", "Hong Kong"},
    {"203.0.113.11", "Changhua"},
    {"203.0.113.12", "JPN, Osaka"},
    {"203.0.113.13", "JPN, Tokyo"},
    {"203.0.113.14", "Seoul"},
    {"203.0.113.15", "Singapore"},
    {"203.0.113.16", "Jakarta"},
    {"203.0.113.17", "AU, Melbourne"},
    {"203.0.113.18", "AU, Sydney"},
    {"203.0.113.19", "IN, Delhi"},
    {"203.0.113.20", "IN, Mumbai"},
    {"203.0.113.21", "Qatar"},
    {"203.0.113.22", "Saudi Arabia"},
    {"203.0.113.23", "Tel Aviv "},
    {"198.51.100.14", " Madrid"},
    {"198.51.100.15", "London"},
    {"198.51.100.16", "Paris"},
    {"198.51.100.17", "Zurich"},
    {"198.51.100.18", "Brussels"},
    {"198.51.100.19", "DE,Berlin"},
    {"198.51.100.20", "DE,Frankfurt"},
    {"198.51.100.21", "IT,Milan"},
    {"198.51.100.22", "IT,Torino"},
    {"198.51.100.23", "NL, Groningen"},
    {"198.51.100.24", "PL, Warsaw"},
    {"198.51.100.25", "FI, Lappeenranta"},
    {"192.0.2.26", "US, Las Vegas"},
    {"192.0.2.27", "US, Los Angeles"},
    {"192.0.2.28", "US, Oregon"},
    {"192.0.2.29", "US, SC"},
    {"192.0.2.30", "US, Salt Lake City"},
    {"192.0.2.31", "US, Virginia"},
    {"192.0.2.32", "US,Dallas"},
    {"192.0.2.33", "US,Ohio"},
    {"192.0.2.34", "US, Iowa"},
    {"192.0.2.35", "CA, Montreal"},
    {"192.0.2.36", "CA, Toronto"},
    {"192.0.2.37", "BR, Sao Paulo"},
    {"192.0.2.38", "CL, Santiago"},
    {"192.0.2.39", "ZA,Johannesburg"},
};

}  // namespace vantor
