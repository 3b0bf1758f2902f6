// Peer-to-peer latency arithmetic: request/response microseconds, antenna bars, fluctuation test.
#include <gtest/gtest.h>

#include "match/peer_latency.h"

namespace vantor {
namespace {

TEST(RequestLatency, UsesOnlyTheMicrosecondFieldsAndWrapsNegativeResults) {
  const struct {
    int32_t request;
    int32_t response;
    int latency;
  } cases[] = {
      {100000, 350000, 250},  // same second
      {900000, 150000, 250},  // next second: -750 corrected by 1000
      {999900, 999400, 0},    // -0.5 truncates to 0, which is not corrected
      {999400, 999900, 0},    // +0.5 truncates to 0
      {0, 5000, 5},           // no request recorded: the response's own microseconds
      {1, 0, 0},              // -0.001 truncates to 0
      {1000, 0, 999},         // -1 corrected to 999
  };
  for (const auto& c : cases)
    EXPECT_EQ(RequestLatencyMs(c.request, c.response), c.latency) << c.request << " -> " << c.response;
}

TEST(PeerAntenna, EstimatesBarsAtEachBoundary) {
  const struct {
    int latency;
    int bars;
  } cases[] = {{0, 5}, {20, 5}, {21, 4}, {89, 4}, {90, 3}, {149, 3}, {150, 2}, {190, 2}, {191, 1}, {999, 1}};
  for (const auto& c : cases) EXPECT_EQ(PeerAntennaEstimate(c.latency), c.bars) << c.latency;
}

TEST(LatencyFluctuation, FollowsTheThreeRules) {
  const struct {
    int previous;
    int latency;
    float prevLossRate;
    bool fluctuation;
  } cases[] = {
      {40, 60, -1.0f, true},     // change 20 under 100 ms
      {44, 60, -1.0f, true},     // change 16
      {45, 60, -1.0f, false},    // change 15 is not more than 15
      {100, 120, -1.0f, false},  // 2000 / 120 is 16
      {100, 130, -1.0f, true},   // 3000 / 130 is 23
      {130, 100, -1.0f, true},   // 3000 / 100 is 30: the new latency is the divisor
      {100, 121, -1.0f, false},  // 2100 / 121 is 17
      {300, 360, -1.0f, false},  // change 60, but 6000 / 360 is 16 and no loss line yet
      {300, 360, 0.0f, true},    // the same once a loss line (even 0.0 %) has been printed
      {300, 350, 12.5f, false},  // change 50 is not more than 50
      {60, 60, 12.5f, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsLatencyFluctuation(c.latency, c.previous, c.prevLossRate), c.fluctuation)
        << c.previous << " -> " << c.latency << " loss " << c.prevLossRate;
}

}  // namespace
}  // namespace vantor
