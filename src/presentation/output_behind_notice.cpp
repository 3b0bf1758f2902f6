// The notice of records left out, one line on standard error at most once a second.
#include "presentation/output_behind_notice.h"

#include "platform/console_out.h"
#include "records/output_records.h"

namespace vantor {

void OutputBehindNotice::Handle(const OutputFellBehind& r) {
  const auto leftOut = static_cast<unsigned long long>(r.leftOut);
  if (r.seconds <= 1)
    console::PrintErr("\nThe output fell behind: %llu reports were left out in the last second\n", leftOut);
  else
    console::PrintErr("\nThe output fell behind: %llu reports were left out in the last %ld seconds\n", leftOut,
                      r.seconds);
}

}  // namespace vantor
