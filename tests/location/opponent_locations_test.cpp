// Where announced opponents are: found for each numbered announcement on the way to the presenters,
// handed on to its match's end, and never looked up on the thread that publishes.
#include "location/opponent_locations.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "location/location.h"
#include "location/location_cache.h"
#include "location/lookup_tool.h"
#include "location/tool_folder.h"
#include "records/record_sink.h"

namespace vantor {
namespace {

using test::LanguageGuard;
using test::ToolFolder;

MatchAnnounced Announced(uint32_t number, const char* opponent, const char* area = "") {
  MatchAnnounced announced;
  announced.number = number;
  std::snprintf(announced.opponent, sizeof announced.opponent, "%s", opponent);
  std::snprintf(announced.area, sizeof announced.area, "%s", area);
  return announced;
}

MatchEnded Ended(uint32_t announcement, const char* opponent, const char* area = "") {
  MatchEnded ended;
  ended.announcement = announcement;
  std::snprintf(ended.opponent, sizeof ended.opponent, "%s", opponent);
  std::snprintf(ended.area, sizeof ended.area, "%s", area);
  return ended;
}

class OpponentLocationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LanguageGuard::Use("en_US.UTF-8");
    SetLookupToolFolder(tools_.Path().c_str());
    RecentLocations().Clear();
  }
  void TearDown() override { SetLookupToolFolder(nullptr); }

  // The record after preparation.
  template <class R>
  R Prepared(R record, bool hurry = false) {
    Record prepared = record;
    locations_.Prepare(prepared, hurry);
    return std::get<R>(prepared);
  }
  size_t ToolRuns() const { return tools_.Calls().size(); }

  LanguageGuard language_;
  ToolFolder tools_;
  OpponentLocations locations_;
};

TEST_F(OpponentLocationsTest, AMatchEndGetsItsOwnAnnouncementsAnswerAndRecordsFromAFileKeepTheirs) {
  tools_.AddRecordingTool("iparea_Tallowen", "Tallowen place");
  tools_.AddRecordingTool("iparea_asn", "AS64496 Example Networks");
  const MatchAnnounced first = Prepared(Announced(1, "203.0.113.5"));
  EXPECT_STREQ(first.area, "/Tallowen place");
  EXPECT_EQ(first.networkOperator.asn, 64496u);
  EXPECT_STREQ(Prepared(Announced(2, "203.0.113.6")).area, "/Tallowen place");
  const size_t runs = ToolRuns();

  // The end names its announcement: its answer, whatever the end's own address (a peer's first message
  // may have come from elsewhere), and no tool runs again.
  const MatchEnded end = Prepared(Ended(1, "198.51.100.9"));
  EXPECT_STREQ(end.area, "/Tallowen place");
  EXPECT_STREQ(end.networkOperator.name, "Example Networks");
  EXPECT_EQ(ToolRuns(), runs);

  // Unnumbered records (read back from an event file, or made whole) keep what they carry.
  EXPECT_STREQ(Prepared(Announced(0, "203.0.113.7", "/Kept")).area, "/Kept");
  EXPECT_STREQ(Prepared(Ended(0, "203.0.113.7", "/Kept")).area, "/Kept");
  EXPECT_EQ(ToolRuns(), runs);
}

TEST_F(OpponentLocationsTest, AnEndWhoseAnnouncementWasPushedOutByAFloodLooksItsOpponentUp) {
  tools_.AddTool("iparea_Tallowen", "echo \"place of $1\"\n");
  Prepared(Announced(1, "203.0.113.5"));
  for (uint32_t n = 2; n < 40; ++n) Prepared(Announced(n, "192.0.2.1"));
  EXPECT_STREQ(Prepared(Ended(1, "203.0.113.5")).area, "/place of 203.0.113.5");
  EXPECT_STREQ(Prepared(Ended(39, "203.0.113.5")).area, "/place of 192.0.2.1");
}

// Keeps the announcements it is handed.
class Announcements : public Presenter<Announcements> {
 public:
  void Handle(const MatchAnnounced& announced) {
    std::lock_guard<std::mutex> lock(lock_);
    areas_.push_back(announced.area);
  }
  std::vector<std::string> Areas() {
    std::lock_guard<std::mutex> lock(lock_);
    return areas_;
  }
  using Ignores = RecordTypes<MatchBell, PeerLatency, PeerLatencySample, LatencyFluctuation, LossReport, RelayConfirming,
                              RelayResumed, MatchCancelled, PlayerAnswers, MatchEnded, ServerLatencyFirst, ProbeSample, ProbeFailed,
                              ScanResult, ProbeProblem, SpeedServerFound, SpeedReport, CaptureDrops,
                              OutputFellBehind>;

 private:
  std::mutex lock_;
  std::vector<std::string> areas_;
};

TEST_F(OpponentLocationsTest, ThePublisherDoesNotWaitForTheLookupTools) {
  // The tool answers only once the test lets it: a lookup on the publishing thread would hold Publish
  // until the tool's time limit, and the answer would be lost.
  const std::string go = tools_.Path() + "/../go";
  tools_.AddTool("iparea_Tallowen", "while [ ! -e '" + go + "' ]; do sleep 0.01; done\necho Tallowen\n");
  Announcements announcements;
  RecordOutput output({&announcements}, &locations_);
  output.StartThread();
  output.Publish(Announced(1, "203.0.113.5"));
  EXPECT_TRUE(announcements.Areas().empty()) << "presented before its tool answered";
  ToolFolder::WriteFile(go, "");
  output.WaitUntilPresented();
  output.StopThread();
  EXPECT_EQ(announcements.Areas(), std::vector<std::string>{"/Tallowen"});
}

}  // namespace
}  // namespace vantor
