// The presenters' contract: each record handled or named as ignored, and every installed presenter handed it.
#include "records/record_sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "presentation/analysis_findings.h"
#include "presentation/console_presenter.h"
#include "presentation/json_events.h"
#include "presentation/match_gatherer.h"
#include "presentation/match_log.h"
#include "presentation/summary_line.h"

namespace vantor {
namespace {

// Handles every record but the bell, which it either ignores or forgets, as told.
template <bool kIgnoresTheBell, bool kHandlesTheBell = false>
struct BellPresenter : Presenter<BellPresenter<kIgnoresTheBell, kHandlesTheBell>> {
  template <class R>
    requires(!std::is_same_v<R, MatchBell>)
  void Handle(const R&) {}
  void Handle(const MatchBell&)
    requires kHandlesTheBell
  {}
};
template <bool kHandlesTheBell>
struct BellPresenter<true, kHandlesTheBell> : Presenter<BellPresenter<true, kHandlesTheBell>> {
  template <class R>
    requires(!std::is_same_v<R, MatchBell> || kHandlesTheBell)
  void Handle(const R&) {}
  using Ignores = RecordTypes<MatchBell>;
};

struct IgnoresAStranger {
  void Handle(const MatchBell&) {}
  using Ignores = RecordTypes<int>;
};

// The check a presenter's constructor makes, asked without building one.
static_assert(kEveryRecordDecided<BellPresenter<false, true>>, "every record handled");
static_assert(!kEveryRecordDecided<BellPresenter<false, false>>, "the bell neither handled nor ignored");
static_assert(kEveryRecordDecided<BellPresenter<true, false>>, "the bell ignored by name");
static_assert(!kEveryRecordDecided<BellPresenter<true, true>>, "the bell both handled and ignored");
static_assert(!IgnoresOnlyRecords<IgnoresAStranger, IgnoresAStranger::Ignores>::value, "an ignored type that is no record");

// The program's presenters decide about every record (their constructors would not compile otherwise).
static_assert(kEveryRecordDecided<ConsolePresenter>);
static_assert(kEveryRecordDecided<JsonEventWriter>);
static_assert(kEveryRecordDecided<MatchLogWriter>);
static_assert(kEveryRecordDecided<SummaryLinePresenter>);
static_assert(kEveryRecordDecided<MatchGatherer>);
static_assert(kEveryRecordDecided<AnalysisFindings>);

// Records wait for the output thread in slots made up front: a record that grew a large table inline
// would multiply the queue's memory (a speed report keeps its rows apart for this).
static_assert(sizeof(Record) <= 2048);

// Notes the order it was handed the records in, and which of its handlers each went to.
class Tally : public Presenter<Tally> {
 public:
  Tally(std::vector<int>* order, int number) : order_(order), number_(number) {}
  void Handle(const PeerLatencySample& r) {
    order_->push_back(number_);
    samples.push_back(r.latencyMs);
  }
  void Handle(const CaptureDrops& r) { drops.push_back(static_cast<int>(r.dropped)); }
  using Ignores = RecordTypes<MatchAnnounced, MatchBell, PeerLatency, LatencyFluctuation, LossReport, RelayConfirming,
                              RelayResumed, MatchCancelled, PlayerAnswers, MatchEnded, ServerLatencyFirst, ProbeSample, ProbeFailed,
                              ScanResult, ProbeProblem, SpeedServerFound, SpeedReport, OutputFellBehind>;
  std::vector<int> samples;
  std::vector<int> drops;

 private:
  std::vector<int>* order_;
  int number_;
};

TEST(PublishTest, EveryInstalledPresenterGetsTheRecordInTheOrderInstalledHoweverMany) {
  std::vector<int> order;
  std::vector<std::unique_ptr<Tally>> tallies;
  for (int i = 0; i < 12; ++i) tallies.push_back(std::make_unique<Tally>(&order, i));
  RecordOutput output({tallies[0].get(), tallies[1].get(), nullptr, tallies[2].get(), tallies[3].get(),
                       tallies[4].get(), tallies[5].get(), tallies[6].get(), tallies[7].get(), tallies[8].get(),
                       tallies[9].get(), tallies[10].get(), tallies[11].get()});
  output.Publish(PeerLatencySample{{}, 41});
  output.Publish(CaptureDrops{{}, 7, 1});
  output.Publish(MatchBell{});  // ignored by every one of them
  output.SetPresenters({});
  output.Publish(PeerLatencySample{{}, 99});  // no presenter any more

  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  for (const auto& tally : tallies) {
    EXPECT_EQ(tally->samples, std::vector<int>{41});
    EXPECT_EQ(tally->drops, std::vector<int>{7});
  }
}

}  // namespace
}  // namespace vantor
