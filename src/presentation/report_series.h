// A chart's points kept in fixed room: when it fills, neighbours fold together keeping their lowest and highest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantor {

// One point of a chart, or several neighbouring ones folded into one: the time of the first, the lowest
// and highest value among them, how many there were, and how many of them were flagged (a loss report that
// had a console line of its own).
struct SeriesPoint {
  int64_t timeUs = 0;
  int32_t low = 0;
  int32_t high = 0;
  int32_t count = 0;
  int32_t flagged = 0;
};

// A long match would otherwise grow its charts without end. The room is taken once, when the series is
// made, so adding a point never allocates; once full, each pair of neighbours becomes one point, so the
// series covers the whole match at half the detail and no spike is lost (its highest value stays).
class BoundedSeries {
 public:
  explicit BoundedSeries(size_t capacity) : capacity_(capacity < 2 ? 2 : capacity) { points_.reserve(capacity_); }

  void Add(int64_t timeUs, int32_t value, bool flagged = false) {
    if (points_.size() == capacity_) FoldPairs();
    points_.push_back(SeriesPoint{timeUs, value, value, 1, flagged ? 1 : 0});
    ++added_;
  }

  // Starts again for a new match; the room stays.
  void Clear() {
    points_.clear();
    added_ = 0;
  }

  const std::vector<SeriesPoint>& Points() const { return points_; }
  int64_t Added() const { return added_; }  // points added since the last Clear, folded or not

 private:
  void FoldPairs() {
    size_t kept = 0;
    for (size_t i = 0; i < points_.size(); i += 2) {
      SeriesPoint merged = points_[i];
      if (i + 1 < points_.size()) {
        const SeriesPoint& next = points_[i + 1];
        merged.low = next.low < merged.low ? next.low : merged.low;
        merged.high = next.high > merged.high ? next.high : merged.high;
        merged.count += next.count;
        merged.flagged += next.flagged;
      }
      points_[kept++] = merged;
    }
    points_.resize(kept);
  }

  size_t capacity_;
  std::vector<SeriesPoint> points_;
  int64_t added_ = 0;
};

}  // namespace vantor
