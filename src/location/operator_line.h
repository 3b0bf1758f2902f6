// The operator tool's line ("AS15169 Google LLC") read into the operator records carry.
#pragma once

#include "records/address_operator.h"

namespace vantor {

// The operator tool's name in the tool folder.
inline constexpr const char kToolOperator[] = "iparea_asn";

// Reads "AS<number>[ <name>]" (a newline after it allowed). The number must be 1 to 4294967294: 0 and
// 4294967295 are reserved and name no operator. The name is made safe to show (platform/safe_text.h, no
// control kept) and cut between characters to fit. Anything else (an empty line, a message, a reserved
// or too large number) leaves *found unknown and gives false.
bool ReadOperatorLine(const char* line, AddressOperator* found);

}  // namespace vantor
