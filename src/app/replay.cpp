// The replay driver: file, local addresses, frames and supervisor ticks on capture time, run-on.
#include "app/replay.h"

#include "platform/network_headers.h"
#include <pcap/pcap.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/presenters.h"
#include "app/local_inference.h"
#include "app/options.h"
#include "app/replay_clock.h"
#include "app/replay_progress.h"
#include "capture/capture.h"
#include "capture/file_reader.h"
#include "platform/console_out.h"
#include "match/match_progress.h"
#include "match/match_tracker.h"
#include "app/station_settings.h"
#include "net/local_addresses.h"
#include "match/supervisor.h"
#include "net/address_text.h"
#include "platform/clock.h"
#include "platform/privileges.h"
#include "records/record_sink.h"
#include "presentation/analysis_findings.h"
#include "speedtest/speed_servers.h"
#include "platform/safe_text.h"

namespace vantor {
namespace {

using console::Print;
using console::PrintErr;

// Longest run-on after the last frame: past every limit of the supervisor (30 s for the speed test).
constexpr int kMaxRunOnTicks = 64;

// Time runs on after the last frame while a match is open or a speed test waits for its report.
bool WorkStillOpen(const MatchTracker& tracker) {
  return tracker.AnyMatchFlowing() || Survey().activitySinceReport != 0;
}

// Fills the local address list, from a first pass over the capture when none are given; false when the
// file cannot be read again for the analysis.
bool SetLocalAddresses(CaptureFileReader& capture, const std::string& path, const std::vector<std::string>& given) {
  if (!given.empty()) {
    for (const std::string& address : given)
      if (!AddLocalAddress(AddressTextOf(address).c_str())) break;
    return true;
  }
  const std::vector<std::string> inferred = InferLocalAddresses(capture);
  if (!capture.ReadAgain()) return false;
  if (inferred.empty()) {
    PrintErr("No local address found in %s (no game request, pairing or speed-test request in it); "
             "name one with --local\n",
             platform::SafeText(path).c_str());
    return true;
  }
  std::string list;
  for (const std::string& address : inferred) {
    if (!AddLocalAddress(address.c_str())) break;
    if (!list.empty()) list += ", ";
    list += address;
  }
  Print("Local addresses inferred from the capture: %s\n", list.c_str());
  return true;
}

}  // namespace

int ReplayCaptureFile(const CommandLine& line) {
  const std::string& path = line.captureFile;
  // The file's name as the console shows it: a name is any bytes the player's shell passed on.
  const std::string shown = platform::SafeText(path);
  const std::vector<std::string>& localAddresses = line.localAddresses;
  console::InitConsoleEncoding();
  AnalysisFindings findings;
  ProgramPresenters presenters(line, false, &findings);
  // Root may be needed to open the file, never to read it: a hostile file is read only once root is given
  // up, both passes through the one file opened here.
  CaptureFileReader capture;
  if (!capture.OpenFile(path)) return kExitUsage;
  if (localAddresses.empty() && !capture.CanReadAgain()) {
    PrintErr("The capture file %s is a pipe and can be read only once; name the local addresses with --local\n",
             shown.c_str());
    return kExitUsage;
  }
  if (!platform::DropRootPrivileges(line.dropUser)) return kExitFailure;
  if (!capture.BeginReading()) return kExitUsage;
  if (!SetLocalAddresses(capture, path, localAddresses)) return kExitUsage;

  if (!ReserveSpeedSamples()) {
    PrintErr("Unable to reserve the speed-test sample buffers: %s\n", std::strerror(errno));
    return kExitFailure;
  }
  // The outputs last: a run refused for any other reason leaves the player's files as they were.
  if (!presenters.Install()) return kExitUsage;
  // Nothing leaves this machine for a recording: no probe, no port scan. This thread owns the match.
  TrackerSettings settings{.scanServers = false, .replaying = true};
  ApplyStationOptions(line, settings);
  MatchTracker tracker(presenters.Output(), settings);
  const DatagramSink toTracker = tracker.AsDatagramSink();
  CaptureClock clock;
  platform::SetTimeSource(&clock);
  ReplayTicker ticker(&clock, [&tracker](timeval now) { tracker.Tick(now); });
  ClearSpeedActivity();
  Print("\n Reading (%s) /////", shown.c_str());

  pcap_pkthdr* header = nullptr;
  const u_char* frame = nullptr;
  int result = 0;
  FramesAnalysed frames;
  ReplayProgress progress(shown, capture, line.jsonEvents == "-");
  while ((result = capture.Next(&header, &frame)) == 1) {
    ++frames.gameDatagrams;
    progress.Frame();
    ticker.AdvanceTo(header->ts);
    if (const Datagram* datagram = capture.DecodedDatagram()) toTracker(*datagram);
  }
  progress.Erase();
  // What the frames so far made is shown before anything this thread says about the file.
  presenters.Output().WaitUntilPresented();
  frames.framesRead = capture.FramesRead();
  if (result == PCAP_ERROR) {
    PrintErr("\nThe capture file %s is cut short (%s); the frames before the cut were analysed\n", shown.c_str(),
             capture.ErrorText());
  }
  if (capture.FramesWithoutTime() > 0) {
    PrintErr("\nFrames of %s skipped for a capture time outside the years 1970 to 9999: %lld\n", shown.c_str(),
             static_cast<long long>(capture.FramesWithoutTime()));
  }
  for (int tick = 0; tick < kMaxRunOnTicks && WorkStillOpen(tracker); ++tick) ticker.RunNextTick();
  presenters.Output().WaitUntilPresented();
  Print("\n End of capture (%s) /////\n", shown.c_str());

  platform::SetTimeSource(nullptr);
  presenters.Finish();
  console::Write(console::Stream::Err, findings.Text(shown, frames));
  return ReportOutputFailures(presenters.Output()) ? kExitOutputIncomplete : 0;
}

}  // namespace vantor
