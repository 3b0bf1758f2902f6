// The ring of recent events: ids in order, a bounded catch-up, a gap when a client is too far behind.
#include "serve/event_ring.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

std::vector<uint64_t> Ids(const std::vector<NumberedEvent>& events) {
  std::vector<uint64_t> ids;
  for (const NumberedEvent& event : events) ids.push_back(event.id);
  return ids;
}

TEST(EventRingTest, AClientCatchesUpFromItsLastIdAsFarAsTheRingReaches) {
  EventRing ring(4);
  bool gap = true;
  EXPECT_TRUE(ring.After(0, 10, &gap).empty());
  EXPECT_FALSE(gap);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(ring.Add("e" + std::to_string(i)), static_cast<uint64_t>(i));
  EXPECT_EQ(ring.LastId(), 6u);
  struct Case {
    uint64_t after;
    size_t most;
    std::vector<uint64_t> ids;
    bool gap;
  };
  for (const Case& c : std::vector<Case>{{6, 10, {}, false},
                                         {5, 10, {6}, false},
                                         {2, 10, {3, 4, 5, 6}, false},
                                         {2, 2, {3, 4}, false},
                                         {1, 10, {}, true},
                                         {0, 10, {}, true},
                                         {99, 10, {}, false}}) {
    SCOPED_TRACE(c.after);
    const std::vector<NumberedEvent> events = ring.After(c.after, c.most, &gap);
    EXPECT_EQ(Ids(events), c.ids);
    EXPECT_EQ(gap, c.gap);
  }
  EXPECT_EQ(ring.After(5, 1, &gap).front().line, "e6");
}

}  // namespace
}  // namespace vantor
