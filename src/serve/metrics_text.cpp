// Writes the figures as Prometheus's text exposition: base units (seconds, ratios), _total counters.
#include "serve/metrics_text.h"

#include <cstdio>

#include "presentation/event_table.h"

namespace vantor {
namespace {

// Seconds from whole milliseconds, exactly: 50 -> "0.05", 1000 -> "1.0".
std::string Seconds(int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000));
  std::string seconds = text;
  while (seconds.back() == '0' && seconds[seconds.size() - 2] != '.') seconds.pop_back();
  return seconds;
}

std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A label value as the format escapes it: backslash, double quote and line feed.
std::string Quoted(const std::string& value) {
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '\\')
      quoted += "\\\\";
    else if (c == '"')
      quoted += "\\\"";
    else if (c == '\n')
      quoted += "\\n";
    else
      quoted += c;
  }
  return quoted + "\"";
}

void Family(std::string* out, const char* name, const char* type, const char* help) {
  *out += "# HELP ";
  *out += name;
  *out += ' ';
  *out += help;
  *out += "\n# TYPE ";
  *out += name;
  *out += ' ';
  *out += type;
  *out += '\n';
}

void Sample(std::string* out, const std::string& name, const std::string& labels, const std::string& value) {
  *out += name;
  if (!labels.empty()) *out += "{" + labels + "}";
  *out += ' ' + value + '\n';
}

std::string StationLabel(const std::string& station) { return "station=" + Quoted(station); }

constexpr int32_t kModes[] = {kModePeerToPeer, kModeRelayed, kModeBadServer, kModeNone};

}  // namespace

void StationFigures::Observe(int ms) {
  if (ms < 0) return;
  // A sample counts under every bound it does not exceed; the smallest such bound holds it here.
  const size_t bucket = ms == 0 ? 0 : static_cast<size_t>((ms - 1) / kMetricsBucketMs);
  if (bucket < kMetricsBuckets) ++buckets[bucket];
  ++samples;
  latencySumSeconds += ms / 1000.0;
}

std::string MetricsText(const MonitorFigures& figures) {
  std::string out;
  const auto& stations = figures.stations;
  Family(&out, "vantoropponent_build_info", "gauge", "The monitor's version and build; always 1.");
  Sample(&out, "vantoropponent_build_info", "version=" + Quoted(figures.version) + ",source=" + Quoted(figures.source),
         "1");

  Family(&out, "vantoropponent_match_active", "gauge", "Whether a match is on at the station (1) or not (0).");
  for (const auto& [station, f] : stations)
    Sample(&out, "vantoropponent_match_active", StationLabel(station), f.matchOn ? "1" : "0");

  Family(&out, "vantoropponent_match_mode", "gauge",
         "The mode of the station's match on (none between matches): 1 for its mode, 0 for the others.");
  for (const auto& [station, f] : stations)
    for (const int32_t mode : kModes) {
      const int32_t shown = f.matchOn ? ModeOfWord(ModeWord(f.mode)) : kModeNone;
      Sample(&out, "vantoropponent_match_mode", StationLabel(station) + ",mode=" + Quoted(ModeWord(mode)),
             shown == mode ? "1" : "0");
    }

  Family(&out, "vantoropponent_current_latency_seconds", "gauge",
         "The latest latency measured at the station: a peer-to-peer sample or a probe of the relay server.");
  for (const auto& [station, f] : stations)
    if (f.latencyMs >= 0)
      Sample(&out, "vantoropponent_current_latency_seconds", StationLabel(station), Seconds(f.latencyMs));

  Family(&out, "vantoropponent_last_loss_ratio", "gauge",
         "The loss of the station's last loss report, lost messages over expected ones (0 to 1).");
  for (const auto& [station, f] : stations)
    if (f.lossPercent >= 0.0)
      Sample(&out, "vantoropponent_last_loss_ratio", StationLabel(station), Number(f.lossPercent / 100.0));

  Family(&out, "vantoropponent_matches_ended_total", "counter",
         "Matches ended at the station, by mode and by whether they have a line in the match log.");
  for (const auto& [station, f] : stations)
    for (const auto& [key, count] : f.ended)
      Sample(&out, "vantoropponent_matches_ended_total",
             StationLabel(station) + ",mode=" + Quoted(ModeWord(key.first)) +
                 ",logged=" + Quoted(key.second ? "true" : "false"),
             std::to_string(count));

  Family(&out, "vantoropponent_latency_seconds", "histogram",
         "Latency samples (peer-to-peer) and answered server probes (relayed), in the console's 50 ms buckets.");
  for (const auto& [station, f] : stations) {
    uint64_t below = 0;
    for (size_t i = 0; i < kMetricsBuckets; ++i) {
      below += f.buckets[i];
      Sample(&out, "vantoropponent_latency_seconds_bucket",
             StationLabel(station) + ",le=" + Quoted(Seconds(static_cast<int64_t>(i + 1) * kMetricsBucketMs)),
             std::to_string(below));
    }
    Sample(&out, "vantoropponent_latency_seconds_bucket", StationLabel(station) + ",le=\"+Inf\"",
           std::to_string(f.samples));
    Sample(&out, "vantoropponent_latency_seconds_sum", StationLabel(station), Number(f.latencySumSeconds));
    Sample(&out, "vantoropponent_latency_seconds_count", StationLabel(station), std::to_string(f.samples));
  }

  Family(&out, "vantoropponent_probes_failed_total", "counter",
         "Probes of the relay server that got no answer in time.");
  for (const auto& [station, f] : stations)
    Sample(&out, "vantoropponent_probes_failed_total", StationLabel(station), std::to_string(f.probesFailed));

  Family(&out, "vantoropponent_server_scans_total", "counter", "Scans of the relay server's ports that finished.");
  for (const auto& [station, f] : stations)
    Sample(&out, "vantoropponent_server_scans_total", StationLabel(station), std::to_string(f.scans));

  Family(&out, "vantoropponent_server_matches", "gauge",
         "Matches the relay server held at its last scan (its open ports).");
  for (const auto& [station, f] : stations)
    if (f.serverMatches >= 0)
      Sample(&out, "vantoropponent_server_matches", StationLabel(station), std::to_string(f.serverMatches));

  Family(&out, "vantoropponent_capture_dropped_packets_total", "counter",
         "Packets the kernel or the adapter dropped before the monitor saw them.");
  Sample(&out, "vantoropponent_capture_dropped_packets_total", "", std::to_string(figures.captureDropped));

  Family(&out, "vantoropponent_web_clients", "gauge", "Connections the live page's server is serving now.");
  Sample(&out, "vantoropponent_web_clients", "", std::to_string(figures.webClients));

  Family(&out, "vantoropponent_web_streams_dropped_total", "counter",
         "Event streams ended because their client did not read them.");
  Sample(&out, "vantoropponent_web_streams_dropped_total", "", std::to_string(figures.streamsDropped));
  return out;
}

}  // namespace vantor
