// Keyboard commands of an English system, typed on a terminal: the feature list and the manual scan.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "keyboard_live.h"
#include "support/tcp_listener.h"

namespace vantor::test {
namespace {

constexpr const char* kEnglish = "en_US.UTF-8";
// Five batches of 600 ports with their pauses take about three seconds; the sanitizers slow them.
constexpr int kScanMs = 30000;

// The feature list up to the sentence of thanks on its second line, whose wording is free.
const std::string kFeatureListHead =
    "\n> Use npcap api to sniff UDP traffic. Only support wired connection and wireguard VPN.  PS/XBOX users need "
    "a router/switch supporting port mirroring. "
    "\n> Analyse match mode. show oppoent/server's IP/port/location. ";

// Its third line to the end: one dot of each latency band, lowest first, and the failure mark.
const std::string kFeatureListTail =
    "\n> Scan the server to get matches amount on it. If player's ISP blocks such scan activity and makes you "
    "disconnected, rename the filename with 'noscan' in it."
    "\n> Packet loss rate is calculated by received messages. It reflects the quality of direction Server->you. "
    "Latency of PSP match is from tcping of the server. Latency of P2P match is from STUN message between two "
    "players."
    "\n> Tcping the server every second during the match. A '.' for a successful try and  'X' for failure. '_' "
    "means having received a group of messages.  TCPING reflects the quality of direction You->Server. "
    "Consecutive 'XXX' means the direction You->Server is broken. It will be laggy in the game."
    "\n> If the loss rate and latency changes a lot, a new line will display."
    "\n> Every match will be logged in matchlog.csv file."
    "\n> User can run the tool with parameter.  'Vantor_network_monitor_QCorvane.exe 2' means choose the second "
    "active network adapter as default."
    "\n> colorful dot for different latency, 25ms 50ms 75ms 100ms 150ms 200ms 300ms 400ms >400ms failed"
    "\x1b[40;37;0m.\x1b[0m\x1b[40;32;1m.\x1b[0m\x1b[40;33;1m.\x1b[0m\x1b[40;36;1m.\x1b[0m\x1b[40;34;1m.\x1b[0m"
    "\x1b[40;35;1m.\x1b[0m\x1b[40;31;1m.\x1b[0m\x1b[31m.\x1b[0m\x1b[35m.\x1b[0m"
    "\x1b[40;31;1mX\x1b[0m";

// Checks that text is one whole feature list and returns what follows it.
std::string AfterFeatureList(const std::string& text) {
  EXPECT_EQ(text.substr(0, kFeatureListHead.size()), kFeatureListHead);
  const size_t thanksEnd = text.find('\n', kFeatureListHead.size());
  if (thanksEnd == std::string::npos) {
    ADD_FAILURE() << "no third line: " << text;
    return "";
  }
  EXPECT_GT(thanksEnd, kFeatureListHead.size()) << "the second line thanks nobody";
  EXPECT_EQ(text.substr(thanksEnd, kFeatureListTail.size()), kFeatureListTail);
  return text.substr(std::min(text.size(), thanksEnd + kFeatureListTail.size()));
}

using KeyboardEnglishTest = KeyboardLiveTest;

TEST_F(KeyboardEnglishTest, HhPrintsTheFeatureListAndOtherKeysNothing) {
  MonitorProcess& monitor = StartMonitor(kEnglish);
  // The Chinese recording commands do nothing here; a lone key, and t with a key that does not complete
  // te, are dropped with nothing printed, and each hh after them starts afresh.
  const size_t from = TypeKeys("jljg1133fFxhhtxhh");
  const std::string mark = "\x1b[40;31;1mX\x1b[0m";
  ASSERT_TRUE(monitor.WaitForOutputAfter(from, mark, kReplyMs)) << monitor.Output();
  const size_t first = monitor.Output().find(mark, from) + mark.size();
  ASSERT_TRUE(monitor.WaitForOutputAfter(first, mark, kReplyMs)) << monitor.Output();
  EXPECT_TRUE(WaitForKeyMode(monitor, kKeyModeMs));

  const std::string typed = monitor.Output().substr(from);
  EXPECT_EQ(AfterFeatureList(AfterFeatureList(typed)), "");
  EXPECT_EQ(monitor.Echo(), "") << "keys are read without echo";
}

TEST_F(KeyboardEnglishTest, TeScansTheTypedHostAndCountsItsOpenPorts) {
  // Open ports at a batch's last port and at the very last port of the range.
  TcpListener first(net_->FarNamespace(), kSecondFarHost, 30599);
  TcpListener last(net_->FarNamespace(), kSecondFarHost, 32999);
  ASSERT_TRUE(first.ok() && last.ok());
  MonitorProcess& monitor = StartMonitor(kEnglish);

  const size_t from = Answer("tE", "\n输入扫描IP ", kSecondFarHost);
  ASSERT_TRUE(monitor.WaitForOutputAfter(from, "matches\x1b[0m", kScanMs)) << monitor.Output();
  const size_t holding = monitor.Output().find("matches\x1b[0m", from);
  ASSERT_TRUE(monitor.WaitForOutputAfter(holding, " debug func ", kReplyMs)) << monitor.Output();
  EXPECT_TRUE(WaitForKeyMode(monitor, kKeyModeMs)) << "the keyboard takes keys again after the scan";

  const std::string typed = monitor.Output().substr(from);
  static const std::regex kScanReport(
      "\n输入扫描IP "
      "\n [0-2][0-9]:[0-5][0-9]:[0-6][0-9] debug func 198\\.19\\.0\\.3"
      "\n\tServer 198\\.19\\.0\\.3 is holding \x1b\\[40;33;1m2 matches\x1b\\[0m"
      "\n [0-2][0-9]:[0-5][0-9]:[0-6][0-9] debug func ");
  EXPECT_TRUE(std::regex_match(typed, kScanReport)) << typed;
  EXPECT_TRUE(first.WaitForAccepted(1));
  EXPECT_TRUE(last.WaitForAccepted(1));
  // The keys go unechoed; the typed address is echoed as ordinary line input.
  EXPECT_EQ(monitor.Echo(), std::string(kSecondFarHost) + "\r\n");
}

}  // namespace
}  // namespace vantor::test
