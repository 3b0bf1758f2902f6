// Time texts, latency dots and the feature list.
#include "console/console_helpers.h"

#include <cstdio>
#include <ctime>

#include "console/colors.h"
#include "platform/console_out.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "platform/language.h"

namespace vantor {

char* FormatTimeText(char* buf, timeval tv, int type) {
  if (type < kTimeWithMicros || type > kLocalClock) return buf;
  time_t seconds = tv.tv_sec;
  tm broken{};
  if (type == kUtcDateTime)
    platform::UtcCalendar(seconds, &broken);
  else
    platform::LocalCalendar(seconds, &broken);
  const char* format = (type == kLocalDateTime || type == kUtcDateTime) ? "%Y/%m/%d %H:%M:%S" : "%H:%M:%S";
  // Room for the longest clock text and its microseconds within the caller's buffer.
  char clock[kTimeTextSize - 8];
  if (std::strftime(clock, sizeof clock, format, &broken) == 0) clock[0] = '\0';
  if (type == kTimeWithMicros)
    std::snprintf(buf, kTimeTextSize, "%s.%.6ld", clock, static_cast<long>(tv.tv_usec));
  else
    std::snprintf(buf, kTimeTextSize, "%s", clock);
  return buf;
}

char* ClockTextNow(char* buf) { return FormatTimeText(buf, platform::Now(), kLocalClock); }

const char* LatencyDot(int latency) {
  if (latency <= 24) return console::kDotUnder25;
  if (latency <= 49) return console::kDotUnder50;
  if (latency <= 74) return console::kDotUnder75;
  if (latency <= 99) return console::kDotUnder100;
  if (latency <= 149) return console::kDotUnder150;
  if (latency <= 199) return console::kDotUnder200;
  if (latency <= 299) return console::kDotUnder300;
  if (latency <= 399) return console::kDotUnder400;
  return console::kDotFrom400;
}

void PrintLatencyDot(int latency) { console::Write(console::Stream::Out, LatencyDot(latency)); }

void PrintFeatureList() {
  console::Write(console::Stream::Out,
                 "\n> Use npcap api to sniff UDP traffic. Only support wired connection and wireguard VPN.  "
                 "PS/XBOX users need a router/switch supporting port mirroring. "
                 "\n> Analyse match mode. show oppoent/server's IP/port/location. "
                 "Many thanks to the players who recorded their matches and helped us test."
                 "\n> Scan the server to get matches amount on it. If player's ISP blocks such scan activity "
                 "and makes you disconnected, rename the filename with 'noscan' in it."
                 "\n> Packet loss rate is calculated by received messages. It reflects the quality of direction "
                 "Server->you. Latency of PSP match is from tcping of the server. Latency of P2P match is from "
                 "STUN message between two players."
                 "\n> Tcping the server every second during the match. A '.' for a successful try and  'X' for "
                 "failure. '_' means having received a group of messages.  TCPING reflects the quality of "
                 "direction You->Server. Consecutive 'XXX' means the direction You->Server is broken. It will "
                 "be laggy in the game."
                 "\n> If the loss rate and latency changes a lot, a new line will display."
                 "\n> Every match will be logged in matchlog.csv file."
                 "\n> User can run the tool with parameter.  'Vantor_network_monitor_QCorvane.exe 2' means "
                 "choose the second active network adapter as default."
                 "\n> colorful dot for different latency, 25ms 50ms 75ms 100ms 150ms 200ms 300ms 400ms >400ms "
                 "failed");
  for (int sample : {20, 40, 70, 90, 120, 170, 210, 310, 410}) PrintLatencyDot(sample);
  console::Write(console::Stream::Out, console::kFailedProbeMark);
}

bool SystemSpeaksChinese() { return platform::LocaleIsSimplifiedChinese(); }

}  // namespace vantor
