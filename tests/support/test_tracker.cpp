// The newest test tracker, for the helpers that feed and read the match.
#include "support/test_tracker.h"

#include <cstdio>
#include <cstdlib>

#include "capture/capture.h"
#include "support/session_reset.h"

namespace vantor::test {
namespace {

TestTracker* newest = nullptr;

}  // namespace

TestTracker::TestTracker(TrackerSettings settings)
    : linkType(kLinkEthernet), tracker_(output_, settings), before_(newest) {
  UseTestPresenters(output_);
  newest = this;
}

TestTracker::~TestTracker() { newest = before_; }

TestTracker& CurrentTestTracker() {
  if (newest == nullptr) {
    std::fprintf(stderr, "This test uses the match without a test::TestTracker of its own\n");
    std::abort();
  }
  return *newest;
}

MatchTracker& CurrentTracker() { return *CurrentTestTracker(); }

}  // namespace vantor::test
