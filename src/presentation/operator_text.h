// The network operator as the report shows it: "AS15169 Google LLC".
#pragma once

#include <string>

#include "records/address_operator.h"

namespace vantor {

// "AS15169 Google LLC", "AS64496" for a number without a name, empty when the operator is not known.
std::string OperatorText(const AddressOperator& networkOperator);

}  // namespace vantor
