// Common ground for the match tracking tests: a quiet session, a fixed clock and zone, crafted messages.
#pragma once

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "location/lookup_tool.h"
#include "location/tool_folder.h"
#include "match/announcement.h"
#include "match/match_tracker.h"
#include "net/local_addresses.h"
#include "support/captured_output.h"
#include "support/fake_clock.h"
#include "support/frames.h"
#include "support/session_reset.h"
#include "support/session_state.h"
#include "support/test_tracker.h"

namespace vantor::test {

// Addresses of the crafted traffic: this machine and a remote opponent or server.
inline constexpr char kLocalAddress[] = "198.18.7.1";
inline constexpr char kRemoteAddress[] = "198.19.0.2";
inline constexpr uint16_t kLocalPort = 40000;
inline constexpr uint16_t kRemotePort = 40001;

// The clock's start: 2023/11/14 22:13:20 UTC.
inline constexpr int64_t kClockSeconds = 1'700'000'000;

// A game message of the given type and size, with a request index in bytes 17 to 19 when it fits.
inline std::vector<uint8_t> GameMessage(uint16_t type, uint32_t requestIndex = 0, size_t size = 24) {
  std::vector<uint8_t> payload(size, 0);
  if (size > 0) payload[0] = static_cast<uint8_t>(type >> 8);
  if (size > 1) payload[1] = static_cast<uint8_t>(type);
  if (size > 19) {
    payload[17] = static_cast<uint8_t>(requestIndex >> 16);
    payload[18] = static_cast<uint8_t>(requestIndex >> 8);
    payload[19] = static_cast<uint8_t>(requestIndex);
  }
  return payload;
}

// A peer-to-peer match message with its sequence number (type 0x0000 is its upper half).
inline std::vector<uint8_t> PeerMessage(uint32_t sequence, size_t size = 16) {
  std::vector<uint8_t> payload(size, 0);
  for (size_t i = 0; i < 4 && i < size; ++i) payload[i] = static_cast<uint8_t>(sequence >> (24 - 8 * i));
  return payload;
}

// A relayed match message of the given group.
inline std::vector<uint8_t> RelayedMessage(uint8_t group, size_t size = 16) {
  std::vector<uint8_t> payload = GameMessage(0xF188, 0, size);
  if (size > 9) payload[9] = group;
  return payload;
}

// Calls a datagram handler directly, as the decoder would, with the whole payload valid, on the test's
// tracker.
template <typename Handler>
void CallHandler(Handler handler, const std::vector<uint8_t>& payload, int64_t seconds, int64_t micros,
                 const char* src = kRemoteAddress, uint16_t srcPort = kRemotePort, const char* dst = kLocalAddress,
                 uint16_t dstPort = kLocalPort) {
  Datagram datagram{};
  datagram.src = Address::FromText(src);
  datagram.dst = Address::FromText(dst);
  datagram.srcPort = srcPort;
  datagram.dstPort = dstPort;
  datagram.udpLength = static_cast<int32_t>(payload.size() + 8);
  datagram.payload = payload.data();
  datagram.payloadLength = static_cast<int32_t>(payload.size());
  datagram.captured.tv_sec = static_cast<time_t>(seconds);
  datagram.captured.tv_usec = static_cast<suseconds_t>(micros);
  if constexpr (std::is_invocable_v<Handler, MatchState&, MatchContext&, const Datagram&>) {
    // On the datagram's station, as the tracker finds it.
    MatchTracker& tracker = CurrentTracker();
    const Address& station = tracker.SentFromHere(datagram) ? datagram.src : datagram.dst;
    tracker.OnStation(station, [&](MatchState& s, MatchContext& c) { handler(s, c, datagram); });
  } else if constexpr (std::is_invocable_v<Handler, MatchTracker&, const Datagram&>)
    handler(CurrentTracker(), datagram);
  else
    handler(datagram);
}

// A frame from the given sender through the whole capture path.
inline void Send(const std::vector<uint8_t>& payload, int64_t seconds, int64_t micros, const char* src,
                 uint16_t srcPort, const char* dst, uint16_t dstPort) {
  FrameSpec spec;
  spec.src = src;
  spec.srcPort = srcPort;
  spec.dst = dst;
  spec.dstPort = dstPort;
  spec.payload = payload;
  DeliverUdp(spec, seconds, micros);
}
inline void FromLocal(const std::vector<uint8_t>& payload, int64_t seconds, int64_t micros) {
  Send(payload, seconds, micros, kLocalAddress, kLocalPort, kRemoteAddress, kRemotePort);
}
inline void FromRemote(const std::vector<uint8_t>& payload, int64_t seconds, int64_t micros) {
  Send(payload, seconds, micros, kRemoteAddress, kRemotePort, kLocalAddress, kLocalPort);
}

// A fresh tracker with this machine at kLocalAddress, no port scan, location tools that are not there
// (the location text is then "/"), English texts, times shown in UTC and a fake clock.
class MatchTrackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* zone = std::getenv("TZ")) savedZone_ = zone;
    setenv("TZ", "UTC", 1);
    tzset();
    LanguageGuard::Use("C");
    SetLookupToolFolder("/nonexistent/vantor-test/iparea");
    ResetMatchSession();
    ChangeSetting(*tracker_, &TrackerSettings::scanServers, false);
    AddLocalAddress(kLocalAddress);
    output_.Clear();
  }
  void TearDown() override {
    tracker_->AnnouncedScan().StopAndWait();
    ResetMatchSession();
    SetLookupToolFolder(nullptr);
    if (savedZone_) {
      setenv("TZ", savedZone_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  std::string Out() const { return output_.Out(); }
  void ClearOut() { output_.Clear(); }

  FakeClock clock_{kClockSeconds};
  CapturedOutput output_;
  TestTracker tracker_;

 private:
  LanguageGuard language_;
  std::optional<std::string> savedZone_;
};

// The announcement lines for a match with the remote party at kRemoteAddress:kRemotePort, begun at the
// time shownAt (as the announcement shows it), with the location "/".
inline std::string AnnouncementTextAt(const char* shownAt, const char* modeLine, const char* opponent = kRemoteAddress,
                                      uint16_t opponentPort = kRemotePort, const char* local = kLocalAddress,
                                      uint16_t localPort = kLocalPort) {
  return "\n\n  Opponent: " + std::string(opponent) + ":" + std::to_string(opponentPort) + " Local " + local + ":" +
         std::to_string(localPort) + ",  \t/" + "\n" + shownAt + "\t" + modeLine;
}

// The same for a match begun at the clock's start time.
inline std::string AnnouncementText(const char* modeLine, const char* opponent = kRemoteAddress,
                                    uint16_t opponentPort = kRemotePort, const char* local = kLocalAddress,
                                    uint16_t localPort = kLocalPort) {
  return AnnouncementTextAt("2023/11/14 22:13:20", modeLine, opponent, opponentPort, local, localPort);
}

// A second of capture time that is not the clock's: 100 s after its start, as the announcement shows it.
inline constexpr int64_t kCaptureSecond = kClockSeconds + 100;
inline constexpr char kCaptureSecondShown[] = "2023/11/14 22:15:00";

inline constexpr char kPeerModeLine[] = "This is a \x1b[47;31;1mpeer-peer match\x1b[0m";
inline constexpr char kRelayedModeLine[] = "This match is forwarded by server \x1b[47;34;1m (peer-server-peer)\x1b[0m";

}  // namespace vantor::test
