// Where records go: a run's presenters, each handed every record as it is made.
#pragma once

#include <atomic>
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
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual void On(const Record& record) = 0;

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

 protected:
  Presenter() { static_assert(CheckEveryRecordDecided<P>(AllRecordTypes{})); }
};

// A step every record goes through before the presenters see it, where they run: it fills in what takes
// long to find (where an opponent is, whose network), so that the capture never waits for it.
class RecordPreparation {
 public:
  virtual ~RecordPreparation() = default;
  virtual void Prepare(Record& record) = 0;
};

// Where one monitor's records go: its presenters, as many as there are, in order, each record prepared
// before them, and the output thread that presents them once it runs. The program builds one for a run and
// hands it to the tracker and the capture; a test builds its own.
class RecordOutput {
 public:
  RecordOutput() = default;
  explicit RecordOutput(std::initializer_list<RecordSink*> presenters, RecordPreparation* preparation = nullptr);
  // Presents what is still queued and ends the output thread.
  ~RecordOutput();
  RecordOutput(const RecordOutput&) = delete;
  RecordOutput& operator=(const RecordOutput&) = delete;

  // The presenters, in the order given, and the preparation of each record before them; nullptr entries
  // are skipped. Only while nothing publishes: before the run, or between a test's steps. A running
  // output thread presents what is queued first and goes on with the new presenters.
  void SetPresenters(std::initializer_list<RecordSink*> presenters, RecordPreparation* preparation = nullptr);

  // Hands a record to every presenter, in order: through the output thread once it runs, otherwise at
  // once on the caller's thread. Allocates nothing once the thread runs: the capture calls it for every
  // latency sample and loss report.
  void Publish(const Record& record);

  // From here on records are presented on one output thread, in the order they were published: a slow
  // terminal, pipe, disk or lookup tool keeps only that thread waiting. Publishers wait only when
  // kOutputQueueRecords records are already waiting.
  void StartThread(OutputPace pace = OutputPace::kLive);
  // Returns once every record published before the call has been presented: before the program writes
  // to the console itself, reads what presenters wrote, or ends. False when stop was requested first.
  bool WaitUntilPresented(const std::stop_token& stop = {});
  // Presents what is still queued and ends the output thread; records are presented at once again. Only
  // when nothing publishes any more (every other thread has ended).
  void StopThread();

 private:
  void Present(Record& record);

  RecordPreparation* preparation_ = nullptr;
  std::vector<RecordSink*> presenters_;
  std::unique_ptr<OutputQueue> queue_;  // while the output thread runs
  // The queue as publishers on other threads look it up.
  std::atomic<OutputQueue*> running_{nullptr};
};

}  // namespace vantor
