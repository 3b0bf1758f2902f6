// The network operator an opponent's or server's address belongs to, as records carry it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor {

// Operator names come from the AS data; the longest real ones are about 90 bytes. Longer names are cut
// between characters.
inline constexpr size_t kOperatorNameSize = 128;

// The autonomous system an address is announced from. AS number 0 is reserved and never announced, so
// it stands for "not known": no data, a private address, a tool that failed or a file without it. The
// other reserved number, 4294967295, is never kept either.
struct AddressOperator {
  uint32_t asn = 0;
  char name[kOperatorNameSize] = "";  // safe to show (platform/safe_text.h); may be empty for a known number
};

}  // namespace vantor
