// A run's presenters in their lanes, and the output threads that prepare and present records once they run.
#include "records/record_sink.h"

#include <algorithm>

#include "records/output_queue.h"

namespace vantor {

// One lane: its presenters, in order, and the queue and thread that present to them while they run. Its
// pacing is its presenters': the longest pause any of them asks, a record outdated when any says so.
struct RecordOutput::PresenterLane final : RecordPacing {
  std::vector<RecordSink*> presenters;
  std::unique_ptr<OutputQueue> queue;

  bool Takes(const Record& record) const {
    return std::any_of(presenters.begin(), presenters.end(), [&](const RecordSink* p) { return p->Takes(record); });
  }
  bool Holds(const RecordSink* presenter) const {
    return std::find(presenters.begin(), presenters.end(), presenter) != presenters.end();
  }
  void Present(const Record& record) const {
    for (RecordSink* presenter : presenters) presenter->On(record);
  }

  int PauseBeforeMs(const Record& record) const override {
    int pause = 0;
    for (const RecordSink* presenter : presenters) pause = std::max(pause, presenter->PauseBeforeMs(record));
    return pause;
  }
  bool MayBeOutdated(const Record& record) const override {
    return std::any_of(presenters.begin(), presenters.end(),
                       [&](const RecordSink* p) { return p->MayBeOutdated(record); });
  }
  bool Outdates(const Record& later, const Record& earlier) const override {
    return std::any_of(presenters.begin(), presenters.end(),
                       [&](const RecordSink* p) { return p->MayBeOutdated(earlier) && p->Outdates(later, earlier); });
  }
};

namespace {

// The announcement a record belongs to, 0 for none or one filled in already.
uint32_t AnnouncementOf(const Record& record) {
  if (const auto* announced = std::get_if<MatchAnnounced>(&record)) return announced->number;
  if (const auto* ended = std::get_if<MatchEnded>(&record)) return ended->announcement;
  return 0;
}

timeval WallClockNow() {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  timeval now{};
  now.tv_sec = static_cast<decltype(now.tv_sec)>(micros / 1'000'000);
  now.tv_usec = static_cast<decltype(now.tv_usec)>(micros % 1'000'000);
  return now;
}

// The output says it fell behind at most this often.
constexpr auto kBehindToldEvery = std::chrono::seconds(1);

}  // namespace

RecordOutput::RecordOutput() = default;

RecordOutput::RecordOutput(std::initializer_list<RecordSink*> presenters, RecordPreparation* preparation) {
  SetPresenters(presenters, preparation);
}

RecordOutput::~RecordOutput() { StopThread(); }

void RecordOutput::SetPresenters(std::initializer_list<RecordSink*> presenters, RecordPreparation* preparation) {
  const bool running = preparing_ != nullptr;
  StopThread();
  preparation_ = preparation;
  lanes_.clear();
  for (RecordSink* presenter : presenters) {
    if (presenter == nullptr) continue;
    lanes_.push_back(std::make_unique<PresenterLane>());
    lanes_.back()->presenters.push_back(presenter);
  }
  if (running) StartThread(pace_);
}

void RecordOutput::SetPresenterLanes(std::initializer_list<Lane> lanes, RecordPreparation* preparation) {
  const bool running = preparing_ != nullptr;
  StopThread();
  preparation_ = preparation;
  lanes_.clear();
  for (const Lane& lane : lanes) {
    auto made = std::make_unique<PresenterLane>();
    for (RecordSink* presenter : lane)
      if (presenter != nullptr) made->presenters.push_back(presenter);
    if (!made->presenters.empty()) lanes_.push_back(std::move(made));
  }
  if (running) StartThread(pace_);
}

void RecordOutput::Prepare(Record& record) {
  if (preparation_ == nullptr) return;
  // A newer announcement has replaced the record's match: it goes out at once with what is known.
  const uint32_t announcement = AnnouncementOf(record);
  const bool replaced = announcement != 0 && announcement < newestAnnouncement_.load(std::memory_order_relaxed);
  preparation_->Prepare(record, replaced || hurry_.load(std::memory_order_relaxed));
}

void RecordOutput::Publish(const Record& record) {
  if (const auto* announced = std::get_if<MatchAnnounced>(&record); announced != nullptr && announced->number != 0)
    newestAnnouncement_.store(announced->number, std::memory_order_relaxed);
  if (OutputQueue* queue = running_.load(std::memory_order_acquire)) {
    queue->Push(record);
    return;
  }
  // Without the output threads (tests, the report from an event file) the caller's thread presents a copy
  // of its own, which the preparation may fill in.
  Record prepared = record;
  Prepare(prepared);
  for (const auto& lane : lanes_) lane->Present(prepared);
}

void RecordOutput::PrepareAndHandOn(Record& record) {
  Prepare(record);
  for (const auto& lane : lanes_)
    if (lane->Takes(record)) lane->queue->Push(record);
  if (pace_ == OutputPace::kLive) SayWhenBehind();
}

uint64_t RecordOutput::LeftOut() const {
  uint64_t leftOut = leftOutBefore_;
  if (preparing_ != nullptr) leftOut += preparing_->LeftOut();
  for (const auto& lane : lanes_)
    if (lane->queue) leftOut += lane->queue->LeftOut();
  return leftOut;
}

void RecordOutput::SayWhenBehind() {
  const uint64_t leftOut = LeftOut();
  if (leftOut == toldLeftOut_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastTold_ < kBehindToldEvery) return;
  OutputFellBehind behind;
  behind.when = WallClockNow();
  behind.leftOut = leftOut - toldLeftOut_;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - lastTold_).count();
  behind.seconds = toldLeftOut_ == 0 || seconds < 1 ? 1 : static_cast<long>(seconds);
  toldLeftOut_ = leftOut;
  lastTold_ = now;
  const Record record = behind;
  for (const auto& lane : lanes_)
    if (lane->Takes(record)) lane->queue->Push(record);
}

void RecordOutput::StartThread(OutputPace pace) {
  if (preparing_) return;
  pace_ = pace;
  for (const auto& lane : lanes_) {
    PresenterLane* const presenters = lane.get();
    lane->queue = std::make_unique<OutputQueue>([presenters](Record& record) { presenters->Present(record); }, pace,
                                                kOutputQueueRecords, presenters);
  }
  preparing_ = std::make_unique<OutputQueue>([this](Record& record) { PrepareAndHandOn(record); }, pace);
  running_.store(preparing_.get(), std::memory_order_release);
}

template <class Wait>
bool RecordOutput::AwaitPresented(const RecordSink* by, Wait wait) {
  OutputQueue* queue = running_.load(std::memory_order_acquire);
  if (queue == nullptr) return true;
  // Once the preparing thread has handed the records on, each lane has them queued.
  if (!wait(*queue)) return false;
  for (const auto& lane : lanes_)
    if ((by == nullptr || lane->Holds(by)) && !wait(*lane->queue)) return false;
  return true;
}

bool RecordOutput::WaitUntilPresented(const std::stop_token& stop, const RecordSink* by) {
  return AwaitPresented(by, [&stop](OutputQueue& queue) { return queue.WaitUntilPresented(stop); });
}

bool RecordOutput::WaitUntilPresentedUntil(std::chrono::steady_clock::time_point deadline, const RecordSink* by) {
  return AwaitPresented(by, [deadline](OutputQueue& queue) { return queue.WaitUntilPresentedUntil(deadline); });
}

bool RecordOutput::CaughtUp(const RecordSink* presenter) const {
  if (running_.load(std::memory_order_acquire) == nullptr) return true;
  for (const auto& lane : lanes_)
    if (lane->Holds(presenter)) return lane->queue->CaughtUp();
  return true;
}

void RecordOutput::StopThread() {
  running_.store(nullptr, std::memory_order_release);
  if (preparing_ == nullptr) return;
  // The preparing thread hands on what it holds before the lanes end; only then are their counts read,
  // which that thread reads too.
  preparing_->Finish();
  for (const auto& lane : lanes_) lane->queue->Finish();
  leftOutBefore_ = LeftOut();
  preparing_.reset();
  for (const auto& lane : lanes_) lane->queue.reset();
}

}  // namespace vantor
