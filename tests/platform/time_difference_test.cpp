// The time difference the meters and probes measure with.
#include "platform/time_difference.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

TEST(TimevalSubtract, LaterMinusEarlierInMicrosecondsSignedWhenSwapped) {
  const timeval later{10, 200};
  const timeval earlier{9, 900};
  EXPECT_EQ(MicrosBetween(&later, &earlier), 999300);
  EXPECT_EQ(MicrosBetween(&earlier, &later), -999300);
  EXPECT_EQ(MicrosBetween(&later, &later), 0);
  const timeval muchLater{9 + 2000, 900};
  EXPECT_EQ(MicrosBetween(&muchLater, &earlier), 2000 * 1000000);
}

}  // namespace
}  // namespace vantor
