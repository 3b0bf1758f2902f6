// The recent events, numbered: what a client that reconnects (a phone that slept) catches up from.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vantor {

struct NumberedEvent {
  uint64_t id = 0;   // from 1, one more for each event
  std::string line;  // the event's JSON
};

// Holds the last `capacity` events. Not locked: its owner locks around it.
class EventRing {
 public:
  explicit EventRing(size_t capacity) : capacity_(capacity) {}

  // Numbers the event and keeps it, forgetting the oldest when full; returns its id.
  uint64_t Add(std::string line);

  // The events after id `after`, at most `most`, oldest first. *gap is set when events after it have
  // been forgotten already: a client that far behind must start again from a snapshot.
  std::vector<NumberedEvent> After(uint64_t after, size_t most, bool* gap) const;

  uint64_t LastId() const { return next_ - 1; }

 private:
  const size_t capacity_;
  uint64_t next_ = 1;
  std::deque<NumberedEvent> events_;
};

}  // namespace vantor
