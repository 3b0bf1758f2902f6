// The built-in table of cloud address prefixes and their Chinese place names.
#pragma once

#include <cstddef>

namespace vantor {

struct IpArea {
  char prefix[20];  // the start of a dotted-decimal IPv4 address
  char area[36];    // place name, UTF-8
};

inline constexpr size_t kIpAreaRows = 57;

// Searched in row order; row 0 is the "unknown region" answer. Some rows can never win because an
// earlier, shorter prefix covers them; they keep their places all the same.
extern const IpArea kIpAreaTable[kIpAreaRows];

// A copy of the first row whose prefix begins address, or of row 0 when none does.
IpArea LookupBuiltinArea(const char* address);

}  // namespace vantor
