// Writes the event file fuzz target's seeds: the golden capture's events cut per match, a relayed match
// with failed probes and fluctuations as --json writes it, and lines with odd numbers, odd times, text
// that is not UTF-8 or is HTML, and lines cut short.
//   make_event_file_corpus FOLDER
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "records/match_records.h"
#include "match/match_tracker.h"
#include "match/match_state.h"
#include "match/match_tally.h"
#include "platform/clock.h"
#include "presentation/json_events.h"
#include "records/probe_records.h"
#include "seed_folder.h"

namespace {

using namespace vantor;

std::string corpusFolder;
int filesWritten = 0;

std::string PathOf(const std::string& name) { return corpusFolder + "/" + name; }

void Save(const std::string& name, const std::string& bytes) {
  std::ofstream out(PathOf(name), std::ios::binary);
  out << bytes;
  if (!out.flush()) {
    std::fprintf(stderr, "%s: cannot be written\n", name.c_str());
    std::exit(1);
  }
  ++filesWritten;
}

// The golden capture's events, one file per match: the lines up to and including each match end (the
// speed test between two matches goes with the one after it). A long match is cut into files of
// kGoldenLinesMax lines, so that no seed makes the fuzzer try long inputs; the later parts begin inside
// the match, as a file the monitor began in the middle of a match does.
constexpr int kGoldenLinesMax = 30;

void SaveGoldenMatches() {
  std::ifstream in(VANTOR_GOLDEN_EVENTS, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", VANTOR_GOLDEN_EVENTS);
    std::exit(1);
  }
  std::string line;
  std::string part;
  int lines = 0;
  int match = 1;
  int partOfMatch = 1;
  while (std::getline(in, line)) {
    part += line + "\n";
    const bool end = line.find("\"type\":\"match_end\"") != std::string::npos;
    if (!end && ++lines < kGoldenLinesMax) continue;
    Save("golden_match_" + std::to_string(match) + "_" + std::to_string(partOfMatch) + ".jsonl", part);
    part.clear();
    lines = 0;
    if (end) {
      ++match;
      partOfMatch = 1;
    } else {
      ++partOfMatch;
    }
  }
  if (match == 1) {
    std::fprintf(stderr, "%s: no match end in it\n", VANTOR_GOLDEN_EVENTS);
    std::exit(1);
  }
}

timeval At(int64_t seconds, int micros = 0) { return platform::FromMicros(seconds * 1'000'000 + micros); }

// A relayed match of probes, failed probes, fluctuations and loss reports, and a peer-to-peer match that
// the recording stops inside, written by the event stream itself.
void SaveWrittenMatches() {
  const std::string name = "relayed_failures_fluctuations.jsonl";
  std::remove(PathOf(name).c_str());
  std::string error;
  auto writer = OpenJsonEvents(PathOf(name), &error);
  if (writer == nullptr) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
    std::exit(1);
  }
  constexpr int64_t kStart = 1'700'000'000;
  MatchAnnounced announced{.when = At(kStart),
                           .mode = kModeRelayed,
                           .opponent = "198.19.0.2",
                           .opponentPort = 30001,
                           .local = "198.18.7.1",
                           .localPort = 40000,
                           .area = "Tallowen"};
  writer->On(announced);
  MatchTally tally;
  tally.Begin(At(kStart));
  MatchEnded ended;
  for (int i = 0; i < 24; ++i) {
    const timeval when = At(kStart + 1 + i, i * 1000);
    if (i % 5 == 3) {
      writer->On(ProbeFailed{when});
      tally.AddFailedProbe();
      continue;
    }
    const int ms = i % 7 == 6 ? 430 : 30 + i;
    writer->On(ProbeSample{when, ms});
    tally.AddLatency(ms);
    ++ended.latencyHistogram[ms / kHistogramBucketMs];
    if (i % 7 == 6) {
      LatencyFluctuation fluctuation;
      fluctuation.when = when;
      SetText(fluctuation.opponent, "198.19.0.2");
      fluctuation.latencyMs = ms;
      fluctuation.lossPercent = i < 10 ? -1.0f : 12.5f;
      writer->On(fluctuation);
    }
    LossReport loss;
    loss.when = when;
    loss.mode = kModeRelayed;
    SetText(loss.opponent, "198.19.0.2");
    loss.latencyMs = ms;
    loss.lost = i % 4 == 0 ? 40 : 3;
    loss.expected = 256;
    loss.lossPercent = static_cast<float>(loss.lost) * 100.0f / 256.0f;
    loss.line = i % 4 == 0;
    writer->On(loss);
    tally.AddLoss(loss.lost, loss.expected);
    tally.Seen(when);
  }
  ended.when = At(kStart + 30);
  ended.mode = kModeRelayed;
  SetText(ended.opponent, "198.19.0.2");
  ended.opponentPort = 30001;
  SetText(ended.area, "Tallowen");
  ended.logged = true;
  ended.summary = Summarise(tally);
  writer->On(ended);
  // The recording stops inside the next match.
  announced.when = At(kStart + 100);
  announced.mode = kModePeerToPeer;
  SetText(announced.opponent, "2001:db8::7");
  writer->On(announced);
  writer->On(PeerLatency{At(kStart + 101), 87, 4});
  writer->On(PeerLatencySample{At(kStart + 102), 41});
  if (!writer->AllWritten()) {
    std::fprintf(stderr, "%s: not written whole\n", name.c_str());
    std::exit(1);
  }
  ++filesWritten;
}

// Lines as another program, a damaged disk or a hostile sender could leave them.
constexpr const char* kOddNumbers =
    R"({"type":"match_announced","schema":1,"time":"2023-11-14T22:13:20.000000Z","mode":"relayed","opponent_address":"198.19.0.2","opponent_port":99999999999,"local_address":"198.18.7.1","local_port":-5,"location":"Tallowen"}
{"type":"probe","schema":1,"time":"2023-11-14T22:13:21.000000Z","latency_ms":1e308}
{"type":"probe","schema":1,"time":"2023-11-14T22:13:22.000000Z","latency_ms":-1e308}
{"type":"probe","schema":1,"time":"2023-11-14T22:13:23.000000Z","latency_ms":0.5}
{"type":"probe","schema":1,"time":"2023-11-14T22:13:24.000000Z","latency_ms":18446744073709551616}
{"type":"probe","schema":1,"time":"2023-11-14T22:13:25.000000Z","latency_ms":-0}
{"type":"probe","schema":1,"time":"2023-11-14T22:13:25.500000Z","latency_ms":"NaN"}
{"type":"probe","schema":1,"time":"2023-11-14T22:13:25.600000Z","latency_ms":1e999}
{"type":"loss_report","schema":1,"time":"2023-11-14T22:13:26.000000Z","mode":"relayed","opponent_address":"198.19.0.2","latency_ms":2147483648,"loss_percent":3.5e38,"lost":1e20,"expected":-3,"shown":"line"}
{"type":"loss_report","schema":1,"time":"2023-11-14T22:13:27.000000Z","mode":"relayed","opponent_address":"198.19.0.2","latency_ms":null,"loss_percent":-21474836.48,"lost":-1,"expected":0,"shown":"mark"}
{"type":"loss_report","schema":1,"time":"2023-11-14T22:13:27.500000Z","mode":"relayed","opponent_address":"198.19.0.2","latency_ms":null,"loss_percent":"Infinity","lost":1,"expected":2,"shown":true}
{"type":"latency_fluctuation","schema":1,"time":"2023-11-14T22:13:28.000000Z","opponent_address":"198.19.0.2","latency_ms":-2147483649,"loss_percent":1e300}
{"type":"probe_failed","schema":1.0,"time":"2023-11-14T22:13:29.000000Z"}
{"type":"match_end","schema":1,"time":"2023-11-14T22:13:30.000000Z","mode":"relayed","opponent_address":"198.19.0.2","opponent_port":-1,"location":"Tallowen","logged":false,"unlogged_reason":"unknown","summary":{"duration_s":1e300,"samples":-7,"min_ms":1e10,"mean_ms":-0.5,"median_ms":1.7976931348623157e308,"p95_ms":null,"max_ms":"9","jitter_ms":1e-320,"lost":9.3e18,"expected":-9.3e18,"loss_percent":-1e300,"failed_probes":4294967296},"latency_histogram":[{"from_ms":1500,"count":2147483647},{"from_ms":-50,"count":5},{"from_ms":49.9,"count":-3},{"from_ms":2147483647,"count":1},{"count":1},7,null,{"from_ms":100,"count":1e300}]}
{"type":"match_end","schema":1,"time":"2023-11-14T22:14:30.000000Z","mode":"peer_to_peer","opponent_address":"198.19.0.3","logged":true,"summary":{"duration_s":-1e300,"samples":3,"median_ms":1e300,"p95_ms":2147483647,"lost":1,"expected":1e300,"loss_percent":1e300},"latency_histogram":{"from_ms":0,"count":1}}
{"type":"match_end","schema":1,"time":"2023-11-14T22:15:30.000000Z","mode":"bad_server","summary":[],"latency_histogram":[]}
)";

constexpr const char* kOddTimes =
    R"({"type":"match_announced","schema":1,"time":"0000-01-01T00:00:00.000000Z","mode":"relayed","opponent_address":"198.19.0.4","opponent_port":30001,"location":""}
{"type":"probe","schema":1,"time":"9999-12-31T23:59:59.999999Z","latency_ms":40}
{"type":"probe","schema":1,"time":"2023-13-45T25:61:61.000000Z","latency_ms":41}
{"type":"probe","schema":1,"time":"2023-02-30T00:00:00.000000Z","latency_ms":42}
{"type":"probe","schema":1,"time":"2023-11-14T22:13:20.000000","latency_ms":43}
{"type":"probe","schema":1,"time":"2023-11-14 22:13:20.000000Z","latency_ms":44}
{"type":"probe","schema":1,"time":"+023-11-14T22:13:20.000000Z","latency_ms":45}
{"type":"probe","schema":1,"time":null,"latency_ms":46}
{"type":"probe","schema":1,"time":1700000000,"latency_ms":47}
{"type":"probe_failed","schema":1,"time":"1969-12-31T23:59:59.999999Z"}
{"type":"match_end","schema":1,"time":"1970-01-01T00:00:00.000000Z","mode":"relayed","opponent_address":"198.19.0.4","logged":true,"summary":{"duration_s":315537897600,"samples":1,"median_ms":40,"p95_ms":40,"lost":0,"expected":0}}
{"type":"match_announced","schema":1,"time":"2023-11-14T22:13:20.000000Z","mode":"peer_to_peer","opponent_address":"198.19.0.5"}
{"type":"latency_sample","schema":1,"time":"2023-11-14T22:13:10.000000Z","latency_ms":30}
{"type":"latency_sample","schema":1,"time":"2023-11-14T22:13:20.000000Z","latency_ms":31}
{"type":"latency_sample","schema":1,"time":"2023-11-14T22:13:20.000000Z","latency_ms":32}
{"type":"match_end","schema":1,"time":"2023-11-14T22:13:00.000000Z","mode":"peer_to_peer","opponent_address":"198.19.0.5","logged":true}
)";

// Texts that are HTML, control bytes, invalid UTF-8 (passed over whole by the JSON parser), and
// addresses and locations longer than the records hold, cut inside a Chinese character.
std::string OddTexts() {
  return "{\"type\":\"match_announced\",\"schema\":1,\"time\":\"2023-11-14T22:13:20.000000Z\",\"mode\":\"relayed\","
         "\"opponent_address\":\"<script>alert(1)</script>\",\"opponent_port\":1,\"location\":\"\\\"><img src=x "
         "onerror=alert(1)>&amp;'\\u001b[31m\\u0000hidden\"}\n"
         "{\"type\":\"match_announced\",\"schema\":1,\"time\":\"2023-11-14T22:14:20.000000Z\",\"mode\":\"relayed\","
         "\"opponent_address\":\"198.19.0.2\",\"location\":\"\xff\xfe\xc0\xaf Tallowen\"}\n"
         "{\"type\":\"match_announced\",\"schema\":1,\"time\":\"2023-11-14T22:15:20.000000Z\",\"mode\":\"peer_to_peer\","
         "\"opponent_address\":\"198.19.0.3\",\"location\":\"\\ud800 \\ud83d\\ude00 \xe5\x8c\x97\xe4\xba\xac\"}\n"
         "{\"type\":\"match_end\",\"schema\":1,\"time\":\"2023-11-14T22:16:20.000000Z\",\"mode\":\"peer_to_peer\","
         "\"opponent_address\":\"</section><script>\",\"location\":\"\\ud83d\\ude00\\t\\r\\n\",\"logged\":true}\n"
         "{\"type\":\"match_end\",\"schema\":1,\"time\":\"2023-11-14T22:17:20.000000Z\",\"mode\":\"relayed\","
         "\"opponent_address\":\"" +
         std::string(kOpponentAddressSize - 2, 'a') + "\xe5\x8c\x97\xe4\xba\xac\",\"location\":\"" +
         std::string(kAreaNameSize - 2, 'b') + "\xe5\x8c\x97\xe4\xba\xac\",\"logged\":false}\n"
         // Marks that turn a cell around, and C1 controls, escaped and as they are.
         "{\"type\":\"match_end\",\"schema\":1,\"time\":\"2023-11-14T22:18:20.000000Z\",\"mode\":\"relayed\","
         "\"opponent_address\":\"198.19.0.4\\u202e\",\"location\":\"Tokyo\\u202eexe.\\u2066\\u0085\\u009f\\u007f"
         "\\ufeff\xc2\x9b\xe2\x80\x8f\xd8\x9c\",\"logged\":true}\n";
}

// Lines cut short at every few bytes of an event, blank lines, line ends of another system, a line of
// brackets, and an event with no newline at the end of the file.
std::string CutLines() {
  const std::string event =
      R"({"type":"loss_report","schema":1,"time":"2023-11-14T22:13:20.757000Z","mode":"relayed","opponent_address":"198.19.0.2","latency_ms":35,"loss_percent":4.3,"lost":11,"expected":256,"shown":"line"})";
  std::string lines;
  for (size_t length = 0; length < event.size(); length += 23) lines += event.substr(0, length) + "\n";
  lines += "\n\n" + event + "\r\n" + event + "\r" + event + "\n";
  lines += std::string(200, '[') + "\n" + std::string(50, '{') + "\n";
  return lines + event;
}

// A file of many short matches: an end alone is a match of its own.
std::string ManyMatches() {
  std::string lines;
  for (int i = 0; i < 60; ++i)
    lines += R"({"type":"match_end","schema":1,"time":"2023-11-14T22:13:)" + std::to_string(10 + i % 50) +
             R"(.000000Z","mode":"relayed","opponent_address":"198.19.0.)" +
             std::to_string(i % 7) + "\",\"logged\":" + (i % 2 == 0 ? "true" : "false") + "}\n";
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  corpusFolder = vantor::fuzz::SeedFolder(argc, argv);
  SaveGoldenMatches();
  SaveWrittenMatches();
  Save("odd_numbers.jsonl", kOddNumbers);
  Save("odd_times.jsonl", kOddTimes);
  Save("odd_texts.jsonl", OddTexts());
  Save("cut_lines.jsonl", CutLines());
  Save("many_matches.jsonl", ManyMatches());
  std::printf("%d seed files written to %s\n", filesWritten, corpusFolder.c_str());
  return 0;
}
