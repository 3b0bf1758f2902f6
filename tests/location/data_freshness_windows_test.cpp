// The stale-data notice on Windows names the fetch the zip holds, as the player runs it.
#include <gtest/gtest.h>

#include "location/data_freshness.h"

namespace vantor {
namespace {

TEST(DataFreshnessWindowsTest, TheNoticeNamesThePowerShellFetch) {
  constexpr time_t kNewYear2026 = 1767225600;  // 2026-01-01 00:00:00 UTC
  EXPECT_EQ(StaleDataNotice(DataDate{2025, 6, 10}, kNewYear2026),
            "location data from June 2025: `powershell -ExecutionPolicy Bypass -File fetch_location_data.ps1 -Refresh`");
  EXPECT_EQ(StaleDataNotice(DataDate{2025, 12, 1}, kNewYear2026), "");
}

}  // namespace
}  // namespace vantor
