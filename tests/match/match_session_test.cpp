// The match session: what MatchInit resets and keeps, the local address rule, the histogram buckets.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "match/match_session.h"
#include "support/fake_clock.h"
#include "support/session_reset.h"

namespace vantor {
namespace {

class MatchSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetMatchSession(); }
  void TearDown() override { test::ResetMatchSession(); }
};

TEST_F(MatchSessionTest, MatchInitResetsTheMatchAndKeepsWhatOutlivesIt) {
  test::FakeClock clock(1'800'000'000, 123456);
  g_OppIP.Set("198.19.0.2");
  g_OppName.Set("Rival");
  g_nMatchGoal = 3;
  g_nMatchConcede = 1;
  g_OppRating = 900;
  g_nHoldingMatch = 7;
  g_OppSignal = 5;
  g_bMatchStart = 1;
  g_nServerPort = 30111;
  g_bPairStart = 1;
  g_nRoundStartID = 500;
  g_fPrevLossRate = 12.5f;
  g_PrevLatence = 80;
  g_nRcvCount = 99;
  g_bLogged = 1;
  g_prevIDgroup = 4;
  g_nGIDChangedtimes = 30;
  g_nOpenPort = 31000;
  g_bNetworkFluctuation = 1;
  g_nPingCount = 3;
  g_nPingSum = 150;
  g_PortScanFinished = 1;
  g_ServerInfoPrinted = 1;
  g_bDefinatilyInPSPGame = 1;
  g_ServerStatus[0] = 4;
  g_ServerStatus[29] = 1;
  RequestTimeSet(0, 5);
  RequestTimeSet(kRequestTableEntries - 1, 6);
  // Kept by MatchInit:
  g_nLocalPort = 50000;
  g_sAreaName.Set("/Tokyo");
  g_preTV.Set(10, 20);
  g_bInputMode = 1;

  MatchInit(kModeRelayed);

  EXPECT_EQ(g_nMatchMode, kModeRelayed);
  EXPECT_TRUE(g_OppIP.Empty());
  EXPECT_TRUE(g_OppName.Equals("ID"));
  EXPECT_EQ(g_nMatchGoal, 0);
  EXPECT_EQ(g_nMatchConcede, 0);
  EXPECT_EQ(g_OppRating, 400);
  EXPECT_EQ(g_nHoldingMatch, 0);
  EXPECT_EQ(g_OppSignal, 2);
  EXPECT_EQ(g_bMatchStart, 0);
  EXPECT_EQ(g_nServerPort, 0);
  EXPECT_EQ(g_bPairStart, 0);
  EXPECT_EQ(g_nRoundStartID, -1);
  EXPECT_EQ(g_fPrevLossRate, -1.0f);
  EXPECT_EQ(g_PrevLatence, -1);
  EXPECT_EQ(g_nRcvCount, 0);
  EXPECT_EQ(g_bLogged, 0);
  EXPECT_EQ(g_curTV.Get().tv_sec, 1'800'000'000);
  EXPECT_EQ(g_curTV.Get().tv_usec, 123456);
  EXPECT_EQ(g_prevIDgroup, 0);
  EXPECT_EQ(g_nGIDChangedtimes, 0);
  EXPECT_EQ(g_nOpenPort, 30000);
  EXPECT_EQ(g_bNetworkFluctuation, 0);
  EXPECT_EQ(g_nPingCount, 0);
  EXPECT_EQ(g_nPingSum, 0);
  EXPECT_EQ(g_PortScanFinished, 0);
  EXPECT_EQ(g_ServerInfoPrinted, 0);
  EXPECT_EQ(g_bDefinatilyInPSPGame, 0);
  for (const auto& bucket : g_ServerStatus) EXPECT_EQ(bucket, 0);
  EXPECT_EQ(RequestTimeGet(0), 0);
  EXPECT_EQ(RequestTimeGet(kRequestTableEntries - 1), 0);

  EXPECT_EQ(g_nLocalPort, 50000);
  EXPECT_TRUE(g_sAreaName.Equals("/Tokyo"));
  EXPECT_EQ(g_preTV.Get().tv_sec, 10);
  EXPECT_EQ(g_preTV.Get().tv_usec, 20);
  EXPECT_EQ(g_bInputMode, 1);
}

TEST_F(MatchSessionTest, RequestIndexesAreBoundedToTwentyFourBits) {
  RequestTimeSet(0x1234567, 42);  // only the low 24 bits select the entry
  EXPECT_EQ(RequestTimeGet(0x234567), 42);
}

TEST_F(MatchSessionTest, LocalAddressesMatchOnAllButTheirLastThreeCharacters) {
  const struct {
    const char* entry;
    const char* address;
    int local;
  } cases[] = {
      {"192.168.1.100", "192.168.1.7", 1},   {"192.168.1.100", "192.168.1.250", 1},
      {"192.168.1.100", "192.168.10.7", 0},  {"192.168.1.100", "192.168.1", 0},
      {"10.0.0.2", "10.0.77.77", 1},         {"10.0.0.2", "10.1.0.2", 0},
      {"1.2.3.4", "1.2.99.9", 1},            {"1.2.3.4", "1.22.3.4", 0},
      {"fe80::1", "fe80::99", 1},            {"198.18.7.1", "198.19.0.2", 0},
  };
  for (const auto& c : cases) {
    ClearLocalAddresses();
    AddLocalAddress(c.entry);
    EXPECT_EQ(IsLocal(c.address), c.local) << c.entry << " vs " << c.address;
  }
  ClearLocalAddresses();
  EXPECT_EQ(IsLocal("192.168.1.7"), 0) << "with no local entries every address is remote";
}

// The test leaves out an entry's last three characters: shorter than "0.0.0.0", an entry would keep
// too little of itself (nothing at all for "::1") and take other machines' senders for the player's.
TEST_F(MatchSessionTest, EntriesTooShortForTheLocalTestAreRefused) {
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
    EXPECT_EQ(g_nLocalIPNum, c.added ? 1 : 0) << c.entry;
    EXPECT_EQ(IsLocal("198.19.0.2"), 0) << c.entry << " takes a remote sender for the player's";
    EXPECT_EQ(IsLocal("2001:db8::5"), 0) << c.entry << " takes a remote sender for the player's";
  }
}

TEST_F(MatchSessionTest, LocalAddressListHoldsAtMost150EntriesOfBoundedLength) {
  for (size_t i = 0; i < kLocalIPMax; ++i) EXPECT_TRUE(AddLocalAddress("10.9.9.9"));
  EXPECT_FALSE(AddLocalAddress("10.9.9.9"));
  EXPECT_EQ(g_nLocalIPNum, static_cast<int32_t>(kLocalIPMax));
  ClearLocalAddresses();
  const std::string longText(400, '7');
  AddLocalAddress(longText.c_str());
  EXPECT_EQ(std::string(g_LocalIP[0]).size(), kLocalIPSize - 1);
}

TEST_F(MatchSessionTest, HistogramBucketsAreFiftyMillisecondsWide) {
  const struct {
    int ms;
    int bucket;
  } cases[] = {{999, 19}, {899, 17}, {50, 1}, {49, 0}, {0, 0}};
  for (const auto& c : cases) {
    MatchInit(kModeNone);
    AddLatencyToHistogram(c.ms);
    EXPECT_EQ(g_ServerStatus[c.bucket], 1) << c.ms;
  }
  MatchInit(kModeNone);
  AddLatencyToHistogram(-50);
  AddLatencyToHistogram(100000);
  for (const auto& bucket : g_ServerStatus) EXPECT_EQ(bucket, 0) << "out-of-range samples are not filed";
}

TEST_F(MatchSessionTest, TextsAreCutToTheirSize) {
  const std::string longName(200, 'N');
  g_OppName.Set(longName.c_str());
  char copy[200];
  EXPECT_EQ(g_OppName.CopyTo(copy, sizeof copy), kOppNameSize - 1);
  char small[8];
  g_OppIP.Set("198.19.0.2");
  EXPECT_EQ(g_OppIP.CopyTo(small, sizeof small), 7u);
  EXPECT_STREQ(small, "198.19.");
}

// Several threads reset, flag and rename the session at once, as the monitor's threads do. The
// thread sanitizer build reports any access that is not whole.
TEST_F(MatchSessionTest, ConcurrentResetsFlagsAndTextsAreRaceFree) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  threads.emplace_back([] {
    for (int i = 0; i < 3; ++i) MatchInit(i % 3);
  });
  threads.emplace_back([&] {
    char copy[kOppIPSize];
    while (!stop) {
      g_OppIP.Set("198.19.0.2");
      g_OppIP.CopyTo(copy, sizeof copy);
      g_bMatchStart = 1;
      g_nRcvCount.fetch_add(1);
      g_curTV.Set(platform::Now());
      RequestTimeSet(77, 5);
    }
  });
  threads.emplace_back([&] {
    char copy[kOppNameSize];
    while (!stop) {
      g_OppName.Set("Typed");
      g_OppName.CopyTo(copy, sizeof copy);
      g_bInputMode = !g_bInputMode;
      AddLatencyToHistogram(120);
      (void)RequestTimeGet(77);
      (void)g_curTV.Get();
    }
  });
  threads.front().join();
  stop = true;
  for (size_t i = 1; i < threads.size(); ++i) threads[i].join();
  char copy[kOppIPSize];
  g_OppIP.CopyTo(copy, sizeof copy);
  EXPECT_TRUE(std::string(copy).empty() || std::string(copy) == "198.19.0.2");
}

}  // namespace
}  // namespace vantor
