// The replay driver: file, local addresses, frames and supervisor ticks on capture time, run-on.
#include "capture/replay.h"

#include <netinet/in.h>
#include <pcap/pcap.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "capture/address_text.h"
#include "capture/capture.h"
#include "capture/file_filter.h"
#include "capture/local_inference.h"
#include "capture/options.h"
#include "capture/replay_clock.h"
#include "capture/startup.h"
#include "console/console_out.h"
#include "match/match_session.h"
#include "match/supervisor.h"
#include "platform/clock.h"
#include "platform/privileges.h"
#include "speedtest/speed_servers.h"

namespace vantor {
namespace {

using console::Print;
using console::PrintErr;

// Read buffer of an open capture file.
constexpr size_t kFileReadBufferBytes = 256 * 1024;
using FileReadBuffer = std::unique_ptr<char[]>;

// Longest run-on after the last frame: past every limit of the supervisor (30 s for the speed test).
constexpr int kMaxRunOnTicks = 64;

// Time runs on after the last frame while a match is open or a speed test waits for its report.
bool WorkStillOpen() { return g_bMatchStart != 0 || g_bNewSpeedTest != 0; }

// The same text form the decoder gives an address, so that the local test compares like with like.
std::string AddressTextOf(const std::string& text) {
  sockaddr_storage storage{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(kFamilyIPv4, text.c_str(), reinterpret_cast<unsigned char*>(&v4->sin_addr)) == 1) {
    storage.ss_family = AF_INET;
  } else if (inet_pton(kFamilyIPv6, text.c_str(), reinterpret_cast<unsigned char*>(&v6->sin6_addr)) == 1) {
    storage.ss_family = AF_INET6;
  } else {
    return text;
  }
  return iptosv6(reinterpret_cast<const sockaddr*>(&storage));
}

// Opens the file with microsecond times and prepares the live capture filter, so the analysis sees exactly
// the datagrams a live capture would. Reports and returns nullptr on failure.
// The buffer must outlive the capture.
pcap_t* OpenCaptureFile(const std::string& path, int* linkType, FileCaptureFilter* filter, FileReadBuffer* buffer) {
  // libpcap reads a file through stdio one record at a time; with the default buffer of one disk block
  // the system calls cost more than the analysis. "-" is standard input, as libpcap has it.
  FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    PrintErr("Cannot read the capture file %s: %s\n", path.c_str(), std::strerror(errno));
    return nullptr;
  }
  *buffer = std::make_unique<char[]>(kFileReadBufferBytes);
  setvbuf(file, buffer->get(), _IOFBF, kFileReadBufferBytes);
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  pcap_t* capture = pcap_fopen_offline_with_tstamp_precision(file, PCAP_TSTAMP_PRECISION_MICRO, errbuf);
  if (capture == nullptr) {
    if (file != stdin) std::fclose(file);
    PrintErr("Cannot read the capture file %s: %s\n", path.c_str(), errbuf);
    return nullptr;
  }
  *linkType = pcap_datalink(capture);
  if (LinkHeaderLength(*linkType) < 0) {
    const char* name = pcap_datalink_val_to_name(*linkType);
    PrintErr("Cannot analyse the capture file %s: link type %d (%s) is not supported; Ethernet, raw IP, "
             "Linux cooked and BSD loopback captures are\n",
             path.c_str(), *linkType, name != nullptr ? name : "unknown");
    pcap_close(capture);
    return nullptr;
  }
  std::string error;
  if (!filter->Init(capture, &error)) {
    PrintErr("Cannot filter the capture file %s: %s\n", path.c_str(), error.c_str());
    pcap_close(capture);
    return nullptr;
  }
  return capture;
}

// Fills the local address list; false when the file cannot be read a second time.
bool SetLocalAddresses(const std::string& path, const std::vector<std::string>& given) {
  if (!given.empty()) {
    for (const std::string& address : given)
      if (!AddLocalAddress(AddressTextOf(address).c_str())) break;
    return true;
  }
  int linkType = 0;
  FileCaptureFilter filter;
  FileReadBuffer buffer;
  pcap_t* firstPass = OpenCaptureFile(path, &linkType, &filter, &buffer);
  if (firstPass == nullptr) return false;
  const std::vector<std::string> inferred = InferLocalAddresses(firstPass, linkType, filter);
  pcap_close(firstPass);
  if (inferred.empty()) {
    PrintErr("No local address found in %s (no game request, pairing or speed-test request in it); "
             "name one with --local\n",
             path.c_str());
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

int ReplayCaptureFile(const std::string& path, const std::vector<std::string>& localAddresses,
                      const std::string& dropUser) {
  console::InitConsoleEncoding();
  int linkType = 0;
  FileCaptureFilter filter;
  FileReadBuffer buffer;
  pcap_t* capture = OpenCaptureFile(path, &linkType, &filter, &buffer);
  if (capture == nullptr) return kExitUsage;
  if (!SetLocalAddresses(path, localAddresses)) {
    pcap_close(capture);
    return kExitUsage;
  }
  if (!platform::DropRootPrivileges(dropUser)) {
    pcap_close(capture);
    return kExitFailure;
  }

  InitTool();
  RequestTimeClearAll();
  g_nNetCardType = linkType;
  // Nothing leaves this machine for a recording: no probe, no port scan.
  g_bScanServer = 0;
  g_bReplay = 1;
  CaptureClock clock;
  platform::SetTimeSource(&clock);
  ReplayTicker ticker(&clock, SupervisorTick);
  InitSpeedServer();
  Print("\n Reading (%s) /////", path.c_str());

  pcap_pkthdr* header = nullptr;
  const u_char* frame = nullptr;
  int result = 0;
  int64_t framesWithoutTime = 0;
  while ((result = pcap_next_ex(capture, &header, &frame)) == 1) {
    if (!filter.Passes(header, frame)) continue;
    if (!IsCaptureTime(header->ts)) {
      ++framesWithoutTime;
      continue;
    }
    ticker.AdvanceTo(header->ts);
    packet_handler(nullptr, header, frame);
  }
  if (result == PCAP_ERROR) {
    PrintErr("\nThe capture file %s is cut short (%s); the frames before the cut were analysed\n", path.c_str(),
             pcap_geterr(capture));
  }
  if (framesWithoutTime > 0) {
    PrintErr("\nFrames of %s skipped for a capture time outside the years 1970 to 9999: %lld\n", path.c_str(),
             static_cast<long long>(framesWithoutTime));
  }
  for (int tick = 0; tick < kMaxRunOnTicks && WorkStillOpen(); ++tick) ticker.RunNextTick();
  Print("\n End of capture (%s) /////\n", path.c_str());

  platform::SetTimeSource(nullptr);
  pcap_close(capture);
  return 0;
}

}  // namespace vantor
