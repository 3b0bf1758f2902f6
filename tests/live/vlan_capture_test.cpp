// Frames of mirrors on the wire: a switch port's tagged frames, a router's PPPoE sessions and TZSP copies;
// the monitor on the adapter still sees the match.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "live/live_match.h"
#include "support/frames.h"
#include "traffic/game_traffic.h"
#include "traffic/traffic_output.h"

namespace vantor::test {
namespace {

// The tagged frames go onto the veth pair as a switch's trunk or mirror port hands them over. Arriving
// at the monitor's end, the kernel takes the outer tag (802.1Q or 802.1ad) out of the frame before the
// capture filter runs and libpcap puts it back for the monitor; leaving the monitor's end, the tags stay
// in the frame. The capture filter and the decoder must do with both.
enum class Side { kArriving, kLeaving };

struct TaggedCase {
  const char* name;
  Side side;
  std::vector<VlanTag> tags;
  // A router's wrapping of the frame, before the tags go in; nullptr: none.
  std::vector<uint8_t> (*wrap)(const std::vector<uint8_t>&) = nullptr;
};

std::vector<uint8_t> Pppoe(const std::vector<uint8_t>& frame) { return InPppoeSession(frame); }

// A router's copy, sent to the monitor's machine: the second far host mirrors the frame to it.
std::vector<uint8_t> Tzsp(const std::vector<uint8_t>& frame) {
  return InTzsp(frame, UdpDatagram(kSecondFarHost, 39001, kMonitorAddress, 0, {}), {10, 1, 0xc4});
}

void PrintTo(const TaggedCase& c, std::ostream* out) { *out << c.name; }

class VlanCaptureTest : public LiveMatchTest, public ::testing::WithParamInterface<TaggedCase> {};

TEST_P(VlanCaptureTest, PairingBehindTheTagsIsAnnounced) {
  const TaggedCase& c = GetParam();
  std::optional<FrameInjector> monitorEnd;
  if (c.side == Side::kLeaving) {
    monitorEnd.emplace(net_->MonitorNamespace(), "mon0");
    ASSERT_TRUE(monitorEnd->ok());
  }
  FrameInjector& sender = c.side == Side::kLeaving ? *monitorEnd : *far_;
  MonitorProcess& monitor = StartMonitor(/*scan=*/false);

  // The local game's pairing message to the server is all an announcement takes.
  traffic::RelayedMatchOptions pairing;
  pairing.groups = 0;
  const traffic::Road road = traffic::RelayedMatch(pairing);
  ASSERT_EQ(road.size(), 1u);
  std::vector<uint8_t> frame = traffic::FrameOf(road[0], 1);
  if (c.wrap != nullptr) frame = c.wrap(frame);
  ASSERT_TRUE(sender.Send(WithVlanTags(frame, c.tags)));
  EXPECT_TRUE(monitor.WaitForOutput("\a\n\n  Opponent: 198.19.0.2:30001 Local 198.18.7.1:40000,  \t/\n", 5000))
      << monitor.Output();
}

INSTANTIATE_TEST_SUITE_P(
    MirroredPort, VlanCaptureTest,
    ::testing::Values(TaggedCase{"ArrivingWith8021q", Side::kArriving, {{0x8100, 10}}},
                      TaggedCase{"LeavingWith8021q", Side::kLeaving, {{0x8100, 10}}},
                      TaggedCase{"ArrivingWith8021adAnd8021q", Side::kArriving, {{0x88a8, 20}, {0x8100, 10}}},
                      TaggedCase{"LeavingWith8021adAnd8021q", Side::kLeaving, {{0x88a8, 20}, {0x8100, 10}}},
                      // The kernel leaves a 0x9100 tag in the frame even on the way in.
                      TaggedCase{"ArrivingWith9100And8021q", Side::kArriving, {{0x9100, 20}, {0x8100, 10}}}),
    [](const ::testing::TestParamInfo<TaggedCase>& tested) { return std::string(tested.param.name); });

// A mirror of a router's line to the provider (PPPoE), and a router's TZSP copies. A tag in front of a
// PPPoE frame arriving is taken out by the kernel before the filter runs, so the filter's untagged PPPoE
// test passes it.
INSTANTIATE_TEST_SUITE_P(
    RouterMirror, VlanCaptureTest,
    ::testing::Values(TaggedCase{"PppoeArriving", Side::kArriving, {}, Pppoe},
                      TaggedCase{"PppoeArrivingWith8021q", Side::kArriving, {{0x8100, 7}}, Pppoe},
                      TaggedCase{"PppoeLeavingWith8021q", Side::kLeaving, {{0x8100, 7}}, Pppoe},
                      TaggedCase{"TzspArriving", Side::kArriving, {}, Tzsp}),
    [](const ::testing::TestParamInfo<TaggedCase>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace vantor::test
