// Game traffic generator for tests, demos and benchmarks: relayed and peer-to-peer matches, speed tests.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "traffic/game_traffic.h"
#include "traffic/traffic_output.h"

namespace {

using namespace vantor::traffic;

constexpr const char* kUsage =
    "usage: vantor_traffic relayed|p2p|speed|flood|stations [options] (--interface NAME | --write FILE)\n"
    "       vantor_traffic --help\n"
    "Makes the game's traffic: a relayed or peer-to-peer match, a speed test, a flood of relayed\n"
    "match announcements, or of forged stations; sends it on an adapter or writes it to a pcap file.\n"
    "  --interface NAME    send the frames on this adapter (needs CAP_NET_RAW)\n"
    "  --write FILE        write the frames to this pcap file instead\n"
    "  --local ADDR        this machine's address (198.18.7.1)\n"
    "  --local-port N      the local game's port\n"
    "  --remote ADDR       relayed, flood: the game server; p2p: the opponent (198.19.0.2)\n"
    "  --remote-port N     the server's or opponent's port (flood: the first of its ports)\n"
    "  --server ADDR       speed: a speed-test server, repeatable (198.19.0.2)\n"
    "  --count N           relayed: groups of 256; p2p: match messages; speed: rounds of requests;\n"
    "                      flood: relayed match messages, each from the next port of the server;\n"
    "                      stations: pairings, each from the next address of the local prefix\n"
    "  --loss PERCENT      messages that never arrive (relayed: rounded to messages per group)\n"
    "  --interval-us N     between two match messages (speed: between rounds; flood: datagrams)\n"
    "  --latency-ms N      response delay of latency samples and speed-test answers\n"
    "  --sample-ms N       p2p: between latency samples (1000); relayed: the same, none when not given\n"
    "  --first N           relayed: first group byte; p2p and speed: first sequence number\n"
    "  --no-pairing        relayed: no pairing message (a match joined while it runs)\n"
    "  --link ethernet|raw link type of the frames (raw only for --write)\n"
    "  --start-us N        --write: capture time of the first datagram (now)\n"
    "  --time-scale X      --interface: 1 real time, 0.5 twice as fast, 0 no pacing (1)\n";

struct Settings {
  std::string road;
  std::string local = "198.18.7.1";
  std::string remote = "198.19.0.2";
  std::vector<std::string> servers;
  long localPort = -1;
  long remotePort = -1;
  long count = -1;
  long lossPercent = 0;
  long intervalUs = -1;
  long latencyMs = -1;
  long sampleMs = -1;
  long first = -1;
  bool pairing = true;
  int linkType = 1;
  std::string interfaceName;
  std::string file;
  long long startUs = -1;
  double timeScale = 1.0;
};

bool Number(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return false;
  *out = value;
  return true;
}

std::string Settings::*TextOption(const std::string& name) {
  if (name == "--local") return &Settings::local;
  if (name == "--remote") return &Settings::remote;
  if (name == "--interface") return &Settings::interfaceName;
  if (name == "--write") return &Settings::file;
  return nullptr;
}

struct NumberOption {
  const char* name;
  long Settings::*field;
  long low;
  long high;
};

constexpr NumberOption kNumberOptions[] = {
    {"--local-port", &Settings::localPort, 1, 65535},
    {"--remote-port", &Settings::remotePort, 1, 65535},
    {"--count", &Settings::count, 0, 1'000'000},
    {"--loss", &Settings::lossPercent, 0, 100},
    {"--interval-us", &Settings::intervalUs, 0, 60'000'000},
    {"--latency-ms", &Settings::latencyMs, 0, 60'000},
    {"--sample-ms", &Settings::sampleMs, 1, 60'000},
    {"--first", &Settings::first, 0, 65535},
};

const NumberOption* FindNumberOption(const std::string& name) {
  for (const NumberOption& option : kNumberOptions)
    if (name == option.name) return &option;
  return nullptr;
}

// getopt_long's table: every option of the tool, each with a value but --no-pairing and --help.
constexpr option kOptions[] = {
    {"local", required_argument, nullptr, 0},       {"local-port", required_argument, nullptr, 0},
    {"remote", required_argument, nullptr, 0},      {"remote-port", required_argument, nullptr, 0},
    {"server", required_argument, nullptr, 0},      {"count", required_argument, nullptr, 0},
    {"loss", required_argument, nullptr, 0},        {"interval-us", required_argument, nullptr, 0},
    {"latency-ms", required_argument, nullptr, 0},  {"sample-ms", required_argument, nullptr, 0},
    {"first", required_argument, nullptr, 0},       {"no-pairing", no_argument, nullptr, 0},
    {"link", required_argument, nullptr, 0},        {"start-us", required_argument, nullptr, 0},
    {"time-scale", required_argument, nullptr, 0},  {"interface", required_argument, nullptr, 0},
    {"write", required_argument, nullptr, 0},       {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// Takes one option's value into settings; false when the value is not one the option takes.
bool TakeOption(const std::string& option, const char* value, Settings* s) {
  if (option == "--no-pairing") {
    s->pairing = false;
    return true;
  }
  if (std::string Settings::*text = TextOption(option)) {
    s->*text = value;
    return true;
  }
  if (const NumberOption* number = FindNumberOption(option))
    return Number(value, number->low, number->high, &(s->*number->field));
  if (option == "--server") {
    s->servers.push_back(value);
    return true;
  }
  if (option == "--link") {
    s->linkType = std::strcmp(value, "raw") == 0 ? 12 : 1;
    return std::strcmp(value, "ethernet") == 0 || std::strcmp(value, "raw") == 0;
  }
  char* end = nullptr;
  if (option == "--start-us") {
    s->startUs = std::strtoll(value, &end, 10);
    return end != value && *end == '\0' && s->startUs >= 0;
  }
  // --time-scale
  s->timeScale = std::strtod(value, &end);
  return end != value && *end == '\0' && s->timeScale >= 0 && s->timeScale <= 1000;
}

enum class ParseResult { kRun, kHelp, kBadUsage };

// Parses argv into settings: the road first, then its options; bad usage is told on standard error.
ParseResult Parse(int argc, char** argv, Settings* s) {
  if (argc < 2) return ParseResult::kBadUsage;
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return ParseResult::kHelp;
  s->road = argv[1];
  if (s->road != "relayed" && s->road != "p2p" && s->road != "speed" && s->road != "flood" &&
      s->road != "stations") {
    std::fprintf(stderr, "unknown road '%s'\n", argv[1]);
    return ParseResult::kBadUsage;
  }
  // The options follow the road: getopt_long reads argv from the road on, as if it were the program.
  const int count = argc - 1;
  char** words = argv + 1;
  optind = 0;
  opterr = 0;
  for (;;) {
    int index = -1;
    const int letter = getopt_long(count, words, "+:h", kOptions, &index);
    if (letter == -1) break;
    const char* word = words[optind - 1];
    if (letter == 'h') return ParseResult::kHelp;
    if (letter == ':') {
      std::fprintf(stderr, "%s needs a value\n", word);
      return ParseResult::kBadUsage;
    }
    if (letter == '?') {
      std::fprintf(stderr, "unknown option %s\n", word);
      return ParseResult::kBadUsage;
    }
    const std::string option = std::string("--") + kOptions[index].name;
    const char* value = optarg != nullptr ? optarg : "";
    if (!TakeOption(option, value, s)) {
      std::fprintf(stderr, "bad value '%s' for %s\n", value, option.c_str());
      return ParseResult::kBadUsage;
    }
  }
  if (optind < count) {
    std::fprintf(stderr, "unexpected argument '%s'\n", words[optind]);
    return ParseResult::kBadUsage;
  }
  if (s->interfaceName.empty() == s->file.empty()) {
    std::fprintf(stderr, "give exactly one of --interface and --write\n");
    return ParseResult::kBadUsage;
  }
  if (!s->interfaceName.empty() && s->linkType != 1) {
    std::fprintf(stderr, "--interface sends Ethernet frames only\n");
    return ParseResult::kBadUsage;
  }
  return ParseResult::kRun;
}

Road Build(const Settings& s) {
  if (s.road == "relayed") {
    RelayedMatchOptions o;
    o.local = {s.local, s.localPort > 0 ? static_cast<uint16_t>(s.localPort) : o.local.port};
    o.server = {s.remote, s.remotePort > 0 ? static_cast<uint16_t>(s.remotePort) : o.server.port};
    o.pairing = s.pairing;
    if (s.count >= 0) o.groups = static_cast<int>(s.count);
    o.lostPerGroup = static_cast<int>((s.lossPercent * kMessagesPerGroup + 50) / 100);
    if (s.intervalUs >= 0) o.messageIntervalUs = static_cast<int>(s.intervalUs);
    if (s.first >= 0) o.firstGroup = static_cast<uint8_t>(s.first);
    if (s.sampleMs > 0) o.sampleIntervalMs = static_cast<int>(s.sampleMs);
    if (s.latencyMs >= 0) o.latencyMs = static_cast<int>(s.latencyMs);
    return RelayedMatch(o);
  }
  if (s.road == "p2p") {
    PeerMatchOptions o;
    o.local = {s.local, s.localPort > 0 ? static_cast<uint16_t>(s.localPort) : o.local.port};
    o.opponent = {s.remote, s.remotePort > 0 ? static_cast<uint16_t>(s.remotePort) : o.opponent.port};
    if (s.count >= 0) o.messages = static_cast<int>(s.count);
    o.lossPercent = static_cast<int>(s.lossPercent);
    if (s.intervalUs >= 0) o.messageIntervalUs = static_cast<int>(s.intervalUs);
    if (s.latencyMs >= 0) o.latencyMs = static_cast<int>(s.latencyMs);
    if (s.sampleMs > 0) o.sampleIntervalMs = static_cast<int>(s.sampleMs);
    if (s.first >= 0) o.firstSequence = static_cast<uint16_t>(s.first);
    return PeerMatch(o);
  }
  if (s.road == "stations") {
    StationFloodOptions o;
    o.local = {s.local, s.localPort > 0 ? static_cast<uint16_t>(s.localPort) : o.local.port};
    o.server = {s.remote, s.remotePort > 0 ? static_cast<uint16_t>(s.remotePort) : o.server.port};
    if (s.count >= 0) o.stations = static_cast<int>(s.count);
    if (s.intervalUs >= 0) o.intervalUs = static_cast<int>(s.intervalUs);
    return StationFlood(o);
  }
  if (s.road == "flood") {
    AnnouncementFloodOptions o;
    o.local = {s.local, s.localPort > 0 ? static_cast<uint16_t>(s.localPort) : o.local.port};
    o.server = {s.remote, s.remotePort > 0 ? static_cast<uint16_t>(s.remotePort) : o.server.port};
    if (s.count >= 0) o.datagrams = static_cast<int>(s.count);
    if (s.intervalUs >= 0) o.intervalUs = static_cast<int>(s.intervalUs);
    return AnnouncementFlood(o);
  }
  SpeedTestOptions o;
  o.local = {s.local, s.localPort > 0 ? static_cast<uint16_t>(s.localPort) : o.local.port};
  if (!s.servers.empty()) o.servers = s.servers;
  if (s.count >= 0) o.requests = static_cast<int>(s.count);
  o.lossPercent = static_cast<int>(s.lossPercent);
  if (s.intervalUs >= 0) o.requestIntervalMs = static_cast<int>(s.intervalUs / 1000);
  if (s.latencyMs >= 0) o.latencyMs = static_cast<int>(s.latencyMs);
  if (s.first >= 0) o.firstSequence = static_cast<uint16_t>(s.first);
  return SpeedTest(o);
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  switch (Parse(argc, argv, &settings)) {
    case ParseResult::kHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case ParseResult::kBadUsage:
      std::fputs(kUsage, stderr);
      return 2;
    case ParseResult::kRun:
      break;
  }
  const Road road = Build(settings);
  // Every address is checked before anything is sent or written.
  try {
    for (const TimedDatagram& datagram : road) (void)FrameOf(datagram, settings.linkType);
  } catch (const std::invalid_argument&) {
    std::fprintf(stderr, "an address is not an IPv4 or IPv6 address, or the two families are mixed\n");
    return 2;
  }
  std::string error;
  if (!settings.file.empty()) {
    const int64_t start =
        settings.startUs >= 0 ? settings.startUs : vantor::platform::ToMicros(vantor::platform::Now());
    if (!WriteCaptureFile(road, settings.file, settings.linkType, start, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::printf("wrote %zu datagrams to %s\n", road.size(), settings.file.c_str());
    return 0;
  }
  const int fd = OpenPacketSocket(settings.interfaceName);
  if (fd < 0) {
    std::fprintf(stderr, "cannot send on %s: %s\n", settings.interfaceName.c_str(), std::strerror(errno));
    return 1;
  }
  const int64_t sendStartUs = vantor::platform::MonotonicMicros();
  const bool sent = SendRoad(road, fd, settings.timeScale, &error);
  const double sendSeconds = static_cast<double>(vantor::platform::MonotonicMicros() - sendStartUs) / 1e6;
  close(fd);
  if (!sent) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("sent %zu datagrams on %s in %.3f s (%.0f per second)\n", road.size(), settings.interfaceName.c_str(),
              sendSeconds, sendSeconds > 0 ? static_cast<double>(road.size()) / sendSeconds : 0.0);
  return 0;
}
