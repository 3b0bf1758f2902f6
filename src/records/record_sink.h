// Where records go: a run's presenters, each handed every record as it is made.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <variant>
#include <vector>

#include "records/output_queue.h"
#include "records/record.h"

namespace vantor {

template <class P>
class Presenter;

// What Publish hands records to. Only a Presenter is one, so every record reaches a presenter that has
// decided what to do with it. Records come from several threads; a presenter keeps its own output whole.
// Live, a presenter may also pace its records (RecordPacing: the console's bells).
class RecordSink : public RecordPacing {
 public:
  virtual void On(const Record& record) = 0;
  // Whether the presenter handles records of this one's type (the others it ignores): a record goes only
  // to the presenters that take it.
  virtual bool Takes(const Record& record) const = 0;

 private:
  RecordSink() = default;
  template <class P>
  friend class Presenter;
};

// Whether the list holds the record type.
template <class R, class List>
inline constexpr bool kListedRecord = false;
template <class R, class... Listed>
inline constexpr bool kListedRecord<R, RecordTypes<Listed...>> = (std::is_same_v<R, Listed> || ...);

// The record types a presenter ignores: its Ignores, or none.
template <class P>
struct IgnoredRecords {
  using Types = RecordTypes<>;
};
template <class P>
  requires requires { typename P::Ignores; }
struct IgnoredRecords<P> {
  using Types = typename P::Ignores;
};

// A presenter handles a record with a public Handle(const R&).
template <class P, class R>
concept HandlesRecord = requires(P& presenter, const R& record) { presenter.Handle(record); };

// Each record type handled or ignored, never both and never neither.
template <class P, class R>
inline constexpr bool kRecordDecided = HandlesRecord<P, R> != kListedRecord<R, typename IgnoredRecords<P>::Types>;

template <class P, class List>
inline constexpr bool kEveryRecordDecidedIn = false;
template <class P, class... Rs>
inline constexpr bool kEveryRecordDecidedIn<P, RecordTypes<Rs...>> = (kRecordDecided<P, Rs> && ...);

template <class P>
inline constexpr bool kEveryRecordDecided = kEveryRecordDecidedIn<P, AllRecordTypes>;

// One check per record type, so the compiler's message names the record a presenter forgot.
template <class P, class R>
constexpr bool CheckRecordDecided() {
  static_assert(HandlesRecord<P, R> || kListedRecord<R, typename IgnoredRecords<P>::Types>,
                "a presenter must handle this record (a public Handle(const R&)) or name it in its Ignores");
  static_assert(!(HandlesRecord<P, R> && kListedRecord<R, typename IgnoredRecords<P>::Types>),
                "a presenter names a record it handles among those it ignores");
  return true;
}

template <class P, class List>
struct IgnoresOnlyRecords : std::false_type {};
template <class P, class... Ignored>
struct IgnoresOnlyRecords<P, RecordTypes<Ignored...>>
    : std::bool_constant<(kListedRecord<Ignored, AllRecordTypes> && ...)> {};

template <class P, class... Rs>
constexpr bool CheckEveryRecordDecided(RecordTypes<Rs...>) {
  static_assert(IgnoresOnlyRecords<P, typename IgnoredRecords<P>::Types>::value,
                "a presenter's Ignores must be a RecordTypes<...> of records");
  return (CheckRecordDecided<P, Rs>() && ...);
}

// The base of every presenter P: P has a public Handle(const R&) for each record R it shows, and names
// every other record in `using Ignores = RecordTypes<...>;`. A presenter that does neither for a record
// does not compile, so a new record cannot be forgotten by one.
template <class P>
class Presenter : public RecordSink {
 public:
  void On(const Record& record) final {
    std::visit(
        [this](const auto& r) {
          using R = std::decay_t<decltype(r)>;
          if constexpr (HandlesRecord<P, R>) static_cast<P*>(this)->Handle(r);
        },
        record);
  }
  bool Takes(const Record& record) const final {
    static constexpr std::array<bool, std::variant_size_v<Record>> kHandled = HandledOf(AllRecordTypes{});
    return kHandled[record.index()];
  }

 protected:
  Presenter() { static_assert(CheckEveryRecordDecided<P>(AllRecordTypes{})); }

 private:
  // For each record type in AllRecordTypes' order, whether P handles it.
  template <class... Rs>
  static constexpr std::array<bool, sizeof...(Rs)> HandledOf(RecordTypes<Rs...>) {
    return {HandlesRecord<P, Rs>...};
  }
};

// A step every record goes through before the presenters see it, where they run: it fills in what takes
// long to find (where an opponent is, whose network), so that the capture never waits for it. In haste
// (hurry: a newer announcement has replaced the record's match, or the monitor is ending) it fills in only
// what it knows at once.
class RecordPreparation {
 public:
  virtual ~RecordPreparation() = default;
  virtual void Prepare(Record& record, bool hurry) = 0;
};

// Where one monitor's records go: its presenters, each record prepared before them, and the output threads
// that present them once they run: one that prepares (the lookups take seconds) and hands each record on,
// and one for each lane of presenters. A lane is one presenter, or several that must see the records in
// one order among themselves (the console, then the summary line under it). Lanes never wait for each
// other: a terminal stopped with Ctrl-S, a pipe nobody reads or a slow disk holds up its own lane alone.
// The program builds one for a run and hands it to the tracker and the capture; a test builds its own.
class RecordOutput {
 public:
  using Lane = std::initializer_list<RecordSink*>;

  RecordOutput();
  explicit RecordOutput(std::initializer_list<RecordSink*> presenters, RecordPreparation* preparation = nullptr);
  // Presents what is still queued and ends the output threads.
  ~RecordOutput();
  RecordOutput(const RecordOutput&) = delete;
  RecordOutput& operator=(const RecordOutput&) = delete;

  // The presenters, each in a lane of its own, and the preparation of each record before them; nullptr
  // entries are skipped. Only while nothing publishes: before the run, or between a test's steps. Running
  // output threads present what is queued first and go on with the new presenters.
  void SetPresenters(std::initializer_list<RecordSink*> presenters, RecordPreparation* preparation = nullptr);
  // The same with presenters grouped into lanes, each lane's in the order given.
  void SetPresenterLanes(std::initializer_list<Lane> lanes, RecordPreparation* preparation = nullptr);

  // Hands a record to every presenter that takes it: through the output threads once they run, otherwise
  // at once on the caller's thread. Allocates nothing once the threads run, and live never waits: the
  // capture calls it for every latency sample and loss report. A record that finds no room is left out
  // and counted (RoomFor says which go first).
  void Publish(const Record& record);

  // From here on records are presented on the output threads, each lane's in the order they were
  // published. Live, publishers never wait (a lane that falls behind loses its stream first, and a record
  // says so on the console); from a file they wait for room, so that every record is presented.
  void StartThread(OutputPace pace = OutputPace::kLive);
  // Returns once every record published before the call has been presented (or left out) by every lane,
  // or by the lane of the presenter by alone: before the program writes to the console itself, reads what
  // presenters wrote, or ends. False when stop was requested first.
  bool WaitUntilPresented(const std::stop_token& stop = {}, const RecordSink* by = nullptr);
  // The same, waiting at most until the deadline; false when it came first.
  bool WaitUntilPresentedUntil(std::chrono::steady_clock::time_point deadline, const RecordSink* by = nullptr);
  // Whether the lane of presenter has presented every record it was handed (true for one not installed).
  bool CaughtUp(const RecordSink* presenter) const;
  // Presents what is still queued and ends the output threads; records are presented at once again. Only
  // when nothing publishes any more (every other thread has ended).
  void StopThread();

  // From now on the preparation fills in only what it knows at once: the monitor is ending.
  void Hurry() { hurry_.store(true, std::memory_order_relaxed); }
  // Records left out so far, live, for want of room in a lane.
  uint64_t LeftOut() const;

 private:
  struct PresenterLane;

  void Prepare(Record& record);
  // Waits (wait on one queue) for the preparing queue, then for every lane or the lane of by.
  template <class Wait>
  bool AwaitPresented(const RecordSink* by, Wait wait);
  // The preparing thread's step: prepares the record and hands it to the lanes that take it.
  void PrepareAndHandOn(Record& record);
  void SayWhenBehind();

  RecordPreparation* preparation_ = nullptr;
  std::vector<std::unique_ptr<PresenterLane>> lanes_;
  std::unique_ptr<OutputQueue> preparing_;  // while the output threads run
  // The preparing queue as publishers on other threads look it up.
  std::atomic<OutputQueue*> running_{nullptr};
  OutputPace pace_ = OutputPace::kLive;
  // The number of the newest announcement published: one before it is in haste to be shown.
  std::atomic<uint32_t> newestAnnouncement_{0};
  std::atomic<bool> hurry_{false};
  // The preparing thread's own: what it last said of the records left out, and when.
  uint64_t toldLeftOut_ = 0;
  std::chrono::steady_clock::time_point lastTold_{};
  uint64_t leftOutBefore_ = 0;  // by the output threads of earlier runs (StopThread)
};

}  // namespace vantor
