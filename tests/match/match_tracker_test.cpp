// The match tracker: what a new match resets and keeps, the local address rule, the histogram buckets, the
// messages from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "match/match_tracker.h"
#include "net/local_addresses.h"
#include "support/test_tracker.h"
#include "support/fake_clock.h"
#include "support/session_reset.h"
#include "support/session_state.h"

namespace vantor {
namespace {

class MatchTrackerTest : public ::testing::Test {
 protected:
  test::TestTracker tracker_;
  void SetUp() override { test::ResetMatchSession(); }
  void TearDown() override { test::ResetMatchSession(); }
};

TEST_F(MatchTrackerTest, StartNewMatchResetsTheMatchAndKeepsWhatOutlivesIt) {
  test::FakeClock clock(1'800'000'000, 123456);
  SetState(&MatchState::opponentAddress, "198.19.0.2");
  SetState(&MatchState::opponentName, "Rival");
  SetState(&MatchState::goalsScored, 3);
  SetState(&MatchState::goalsConceded, 1);
  SetState(&MatchState::opponentRating, 900);
  SetState(&MatchState::matchesOnServer, 7);
  SetState(&MatchState::antennaBars, 5);
  SetState(&MatchState::phase, MatchPhase::kConfirmed);
  SetState(&MatchState::opponentPort, 30111);
  SetState(&MatchState::startedWithPairing, true);
  SetState(&MatchState::windowFirstSequence, 500);
  SetState(&MatchState::lastLossLinePercent, 12.5f);
  SetState(&MatchState::currentLatencyMs, 80);
  SetState(&MatchState::messagesReceived, 99);
  SetState(&MatchState::currentGroup, 4);
  SetState(&MatchState::groupChanges, 30);
  SetState(&MatchState::probePort, 31000);
  SetState(&MatchState::latencyMoved, true);
  SetState(&MatchState::probesInWindow, 3);
  SetState(&MatchState::probeSumMs, 150);
  SetState(&MatchState::scanFinished, true);
  SetState(&MatchState::probeServer, true);
  SetState(&MatchState::sentToServer, true);
  { MatchState& s_ = KeysMatch(); s_.latencyHistogram[0] = 4; }
  { MatchState& s_ = KeysMatch(); s_.latencyHistogram[29] = 1; }
  RequestTimeSet(0, 5);
  RequestTimeSet(kRequestTableEntries - 1, 6);
  // Kept by StartNewMatch:
  SetState(&MatchState::localPort, 50000);
  SetState(&MatchState::announcement, 7u);
  SetState(&MatchState::windowStartTime, timeval{10, 20});
  SetState(&MatchState::playerTyping, true);

  NewMatch(kModeRelayed);

  EXPECT_EQ(Snap().mode, kModeRelayed);
  EXPECT_TRUE(Snap().opponentAddress.IsNone());
  EXPECT_TRUE((std::strcmp(Snap().opponentName, "ID") == 0));
  EXPECT_EQ(Snap().goalsScored, 0);
  EXPECT_EQ(Snap().goalsConceded, 0);
  EXPECT_EQ(Snap().opponentRating, 400);
  EXPECT_EQ(Snap().matchesOnServer, 0);
  EXPECT_EQ(Snap().antennaBars, 2);
  EXPECT_FALSE(MessagesFlowing(Snap()));
  EXPECT_EQ(Snap().opponentPort, 0);
  EXPECT_FALSE(Snap().startedWithPairing);
  EXPECT_EQ(Snap().windowFirstSequence, -1);
  EXPECT_EQ(Snap().lastLossLinePercent, -1.0f);
  EXPECT_EQ(Snap().currentLatencyMs, -1);
  EXPECT_EQ(Snap().messagesReceived, 0);
  EXPECT_FALSE(QualifiesForLog(Snap()));
  EXPECT_EQ(Snap().lastMatchMessageTime.tv_sec, 1'800'000'000);
  EXPECT_EQ(Snap().lastMatchMessageTime.tv_usec, 123456);
  EXPECT_EQ(Snap().currentGroup, 0);
  EXPECT_EQ(Snap().groupChanges, 0);
  EXPECT_EQ(Snap().probePort, 30000);
  EXPECT_FALSE(Snap().latencyMoved);
  EXPECT_EQ(Snap().probesInWindow, 0);
  EXPECT_EQ(Snap().probeSumMs, 0);
  EXPECT_FALSE(Snap().scanFinished);
  EXPECT_FALSE(Snap().probeServer);
  EXPECT_FALSE(Snap().sentToServer) << "a new match's server is not the player's until it is sent to";
  EXPECT_FALSE(RelayedMatchConfirmed(Snap()));
  for (const auto& bucket : Snap().latencyHistogram) EXPECT_EQ(bucket, 0);
  EXPECT_EQ(RequestTimeGet(0), 0);
  EXPECT_EQ(RequestTimeGet(kRequestTableEntries - 1), 0);

  EXPECT_EQ(Snap().localPort, 50000);
  EXPECT_EQ(Snap().announcement, 7u);
  EXPECT_EQ(Snap().windowStartTime.tv_sec, 10);
  EXPECT_EQ(Snap().windowStartTime.tv_usec, 20);
  EXPECT_TRUE(Snap().playerTyping);
}

TEST_F(MatchTrackerTest, RequestIndexesAreBoundedToTwentyFourBits) {
  RequestTimeSet(0x1234567, 42);  // only the low 24 bits select the entry
  EXPECT_EQ(RequestTimeGet(0x234567), 42);
}

TEST_F(MatchTrackerTest, LocalAddressesMatchOnAllButTheirLastThreeCharacters) {
  const struct {
    const char* entry;
    const char* address;
    bool local;
  } cases[] = {
      {"192.168.1.100", "192.168.1.7", true},   {"192.168.1.100", "192.168.1.250", true},
      {"192.168.1.100", "192.168.10.7", false},  {"192.168.1.100", "192.168.1", false},
      {"10.0.0.2", "10.0.77.77", true},         {"10.0.0.2", "10.1.0.2", false},
      {"1.2.3.4", "1.2.99.9", true},            {"1.2.3.4", "1.22.3.4", false},
      {"fe80::1", "fe80::99", true},            {"198.18.7.1", "198.19.0.2", false},
  };
  for (const auto& c : cases) {
    ClearLocalAddresses();
    AddLocalAddress(c.entry);
    EXPECT_EQ(IsLocalAddress(c.address), c.local) << c.entry << " vs " << c.address;
  }
  ClearLocalAddresses();
  EXPECT_FALSE(IsLocalAddress("192.168.1.7")) << "with no local entries every address is remote";
}

// The tracker remembers the answer for a match's two senders; a change of the list is not answered from
// that memory.
TEST_F(MatchTrackerTest, RememberedSendersFollowTheLocalAddressList) {
  const Address player = Address::FromText("192.168.1.7");
  const Address opponent = Address::FromText("198.19.0.2");
  const Address other = Address::FromText("2001:db8::5");
  LocalSenderTest senders;
  ClearLocalAddresses();
  AddLocalAddress("192.168.1.100");
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(senders.FromThisMachine(player)) << round;
    EXPECT_FALSE(senders.FromThisMachine(opponent)) << round;
  }
  EXPECT_FALSE(senders.FromThisMachine(other));  // a third sender takes the place of the older answer
  EXPECT_TRUE(senders.FromThisMachine(player));
  ClearLocalAddresses();
  EXPECT_FALSE(senders.FromThisMachine(player));
  AddLocalAddress("198.19.0.1");
  EXPECT_TRUE(senders.FromThisMachine(opponent));
  ClearLocalAddresses();
}

// The test leaves out an entry's last three characters: shorter than "0.0.0.0", an entry would keep
// too little of itself (nothing at all for "::1") and take other machines' senders for the player's.
TEST_F(MatchTrackerTest, EntriesTooShortForTheLocalTestAreRefused) {
  const struct {
    const char* entry;
    bool added;
  } cases[] = {
      {"::1", false},    {"::", false},    {"", false},      {"1::2:3", false}, {"::ffff", false},
      {"0.0.0.0", true}, {"1.2.3.4", true}, {"fe80::1", true}, {"1::2:34", true},
  };
  for (const auto& c : cases) {
    ClearLocalAddresses();
    EXPECT_EQ(AddLocalAddress(c.entry), c.added) << c.entry;
    EXPECT_EQ(LongEnoughForTheLocalTest(c.entry), c.added) << c.entry;
    EXPECT_EQ(LocalAddressCount(), c.added ? 1 : 0) << c.entry;
    EXPECT_FALSE(IsLocalAddress("198.19.0.2")) << c.entry << " takes a remote sender for the player's";
    EXPECT_FALSE(IsLocalAddress("2001:db8::5")) << c.entry << " takes a remote sender for the player's";
  }
}

TEST_F(MatchTrackerTest, LocalAddressListHoldsAtMost150EntriesOfBoundedLength) {
  for (size_t i = 0; i < kMostLocalAddresses; ++i) EXPECT_TRUE(AddLocalAddress("10.9.9.9"));
  EXPECT_FALSE(AddLocalAddress("10.9.9.9"));
  EXPECT_EQ(LocalAddressCount(), static_cast<int32_t>(kMostLocalAddresses));
  ClearLocalAddresses();
  const std::string longText(400, '7');
  AddLocalAddress(longText.c_str());
  EXPECT_EQ(std::string(LocalAddress(0)).size(), kLocalAddressSize - 1);
}

TEST_F(MatchTrackerTest, HistogramBucketsAreFiftyMillisecondsWide) {
  const struct {
    int ms;
    int bucket;
  } cases[] = {{999, 19}, {899, 17}, {50, 1}, {49, 0}, {0, 0}};
  for (const auto& c : cases) {
    NewMatch(kModeNone);
    AddToHistogram(c.ms);
    EXPECT_EQ(Snap().latencyHistogram[c.bucket], 1) << c.ms;
  }
  NewMatch(kModeNone);
  AddToHistogram(-50);
  AddToHistogram(100000);
  for (const auto& bucket : Snap().latencyHistogram) EXPECT_EQ(bucket, 0) << "out-of-range samples are not filed";
}

TEST_F(MatchTrackerTest, TextsAreCutToTheirSize) {
  const std::string longName(200, 'N');
  SetState(&MatchState::opponentName, longName.c_str());
  EXPECT_EQ(std::string(Snap().opponentName), std::string(kOpponentNameSize - 1, 'N'));
  char small[8];
  SetText(small, "198.19.0.2");
  EXPECT_STREQ(small, "198.19.");
  SetText(small, nullptr);
  EXPECT_STREQ(small, "");
}

// Threads tell the tracker more than its mailbox holds while another reads the view: every message is
// taken, each thread's in the order told, and no view is ever half of a change. The thread sanitizer
// build reports any access that is not whole.
TEST_F(MatchTrackerTest, MessagesFromSeveralThreadsAreTakenWholeAndInOrder) {
  MatchTracker& tracker = *tracker_;
  constexpr int kScores = 500;
  std::atomic<int> tellersLeft{2};
  std::atomic<bool> halfSeen{false};
  std::atomic<bool> reading{true};
  std::thread scores([&] {
    for (int i = 1; i <= kScores; ++i) tracker.Tell(tell::ScoreTyped{true, i, true, i});
    --tellersLeft;
  });
  std::thread names([&] {
    for (int i = 0; i < kScores; ++i) {
      tell::OpponentNameTyped typed;
      SetText(typed.name, i % 2 == 0 ? "Even" : "Odd");
      tracker.Tell(typed);
    }
    --tellersLeft;
  });
  std::thread reader([&] {
    while (reading) {
      const MatchView view = tracker.View();
      if (view.goalsScored != view.goalsConceded) halfSeen = true;
    }
  });
  test::TakeMessagesUntil(tracker, [&] { return tellersLeft == 0; });
  scores.join();
  names.join();
  tracker.TakeMessages();
  reading = false;
  reader.join();
  EXPECT_FALSE(halfSeen.load());
  EXPECT_EQ(Snap().goalsScored, kScores);
  EXPECT_EQ(Snap().goalsConceded, kScores);
  EXPECT_STREQ(Snap().opponentName, "Odd");
  EXPECT_EQ(tracker.View().goalsScored, kScores);
}

// A thread that waits for its message to be taken sees the change in the view; a stop ends the wait
// when no owner takes it.
TEST_F(MatchTrackerTest, WaitingForAMessageEndsWhenItIsTakenOrOnStop) {
  MatchTracker& tracker = *tracker_;
  std::atomic<int> seen{-1};
  std::thread player([&] {
    const uint64_t ticket = tracker.Tell(tell::ScoreTyped{true, 4, false, 0});
    if (tracker.WaitUntilTaken(ticket)) seen = tracker.View().goalsScored;
  });
  test::TakeMessagesUntil(tracker, [&] { return seen >= 0; });
  player.join();
  EXPECT_EQ(seen.load(), 4);

  std::stop_source stop;
  const uint64_t untaken = tracker.Tell(tell::BarsTyped{5});
  std::thread stopper([&] { stop.request_stop(); });
  EXPECT_FALSE(tracker.WaitUntilTaken(untaken, stop.get_token()));
  stopper.join();
  EXPECT_EQ(Snap().antennaBars, 2) << "nothing is taken but by the owner";
}

}  // namespace
}  // namespace vantor
