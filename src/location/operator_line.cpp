// Reading the operator tool's answer: a number the reports can group by, and a bounded, safe name.
#include "location/operator_line.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/safe_text.h"

namespace vantor {

bool ReadOperatorLine(const char* line, AddressOperator* found) {
  *found = AddressOperator{};
  if (line == nullptr) return false;
  std::string_view text(line, std::strcspn(line, "\n"));
  if (!text.starts_with("AS")) return false;
  text.remove_prefix(2);
  // from_chars takes no sign or blank, so "AS-1" and "AS 1" are refused with everything else.
  uint32_t asn = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), asn);
  if (error != std::errc() || end == text.data() || asn == 0 || asn == UINT32_MAX) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  if (!text.empty() && text.front() != ' ') return false;
  if (!text.empty()) text.remove_prefix(1);
  found->asn = asn;
  platform::CopySafeText(found->name, sizeof found->name, text);
  return true;
}

}  // namespace vantor
