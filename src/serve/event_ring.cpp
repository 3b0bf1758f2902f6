// Keeps and hands out the numbered recent events.
#include "serve/event_ring.h"

namespace vantor {

uint64_t EventRing::Add(std::string line) {
  if (events_.size() == capacity_) events_.pop_front();
  events_.push_back({next_, std::move(line)});
  return next_++;
}

std::vector<NumberedEvent> EventRing::After(uint64_t after, size_t most, bool* gap) const {
  *gap = false;
  std::vector<NumberedEvent> found;
  if (after >= LastId()) return found;
  const uint64_t oldest = events_.empty() ? next_ : events_.front().id;
  if (after + 1 < oldest) {
    *gap = true;
    return found;
  }
  for (size_t at = static_cast<size_t>(after + 1 - oldest); at < events_.size() && found.size() < most; ++at)
    found.push_back(events_[at]);
  return found;
}

}  // namespace vantor
