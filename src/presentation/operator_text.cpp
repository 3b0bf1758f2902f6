// Writing the operator's number and name as the AS data and the operator tool write them.
#include "presentation/operator_text.h"

#include <cstring>

namespace vantor {

std::string OperatorText(const AddressOperator& networkOperator) {
  if (networkOperator.asn == 0) return {};
  std::string text = "AS" + std::to_string(networkOperator.asn);
  const size_t nameLength = strnlen(networkOperator.name, sizeof networkOperator.name);
  if (nameLength > 0) text.append(" ").append(networkOperator.name, nameLength);
  return text;
}

}  // namespace vantor
