// Reading the installed location databases: where an address is, and whose network it belongs to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lookup_address.h"

namespace vantor::iparea {

// Where the place data puts an address; empty texts where it does not know. Names are English.
struct CurrentPlace {
  std::string countryCode;
  std::string region;
  std::string city;
};

// The autonomous system an address is announced from: its number and the organisation running it.
struct NetworkOperator {
  uint32_t number = 0;
  std::string organisation;
};

// The place data's row for address, from the file for its family in folder (ending in '/'). Nothing
// when the file is missing or unreadable or has no row for the address.
std::optional<CurrentPlace> FindCurrentPlace(const std::string& folder, const LookupAddress& address);

// The operator data's row for address, from the file for its family in folder; nothing as above.
std::optional<NetworkOperator> FindNetworkOperator(const std::string& folder, const LookupAddress& address);

// "file: built YYYY-MM-DD" for an installed database file, "file: not installed" otherwise.
std::string DescribeDataFile(const std::string& folder, const char* file);

}  // namespace vantor::iparea
