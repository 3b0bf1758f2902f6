// Start-up in its fixed order: version, scan switch, tables, adapters, choice, capture, banner, threads.
#include "app/startup.h"
#include "app/station_settings.h"

#include "platform/network_headers.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/live_page.h"
#include "app/monitor_threads.h"
#include "app/presenters.h"
#include "capture/capture.h"
#include "capture/capture_filter.h"
#include "capture/capture_recording.h"
#include "console/colors.h"
#include "console/console_helpers.h"
#include "presentation/console_presenter.h"
#include "platform/console_out.h"
#include "app/capture_loop.h"
#include "match/match_tracker.h"
#include "net/local_addresses.h"
#include "match/supervisor.h"
#include "net/address_text.h"
#include "platform/append_file.h"
#include "platform/capture_driver.h"
#include "platform/capture_rights.h"
#include "platform/clock.h"
#include "platform/privileges.h"
#include "platform/program_start.h"
#include "records/record_sink.h"
#include "platform/resources.h"
#include "platform/terminal.h"
#include "speedtest/speed_servers.h"
#include "platform/safe_text.h"

namespace vantor {
namespace {

using console::Print;
using console::PrintErr;

const sockaddr* FirstIPv4Address(const pcap_if_t* adapter) {
  for (const pcap_addr_t* a = adapter->addresses; a != nullptr; a = a->next)
    if (a->addr != nullptr && a->addr->sa_family == AF_INET) return a->addr;
  return nullptr;
}

uint32_t IPv4Of(const sockaddr* address) {
  return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

void PrintInstructionBanner() {
  if (SystemSpeaksChinese()) {
    Print("\t如果匹配成功，但是没有看到程序有显示，说明是服务器TCP中转，会很卡建议不要接受\n");
    Print("\t不支持wifi、不支持拨号、不支持加速器，支持部分基于wireguard的VPN\n\n");
    Print("\t每秒检测与服务器的连接，如果连续出现X或不打印点号，则表示网络很差，可以暂停一段时间等待网络波动结束\n");
    Print("\t丢包率是根据收到的消息内容分析。一般10%%以下丢包都可以接受\n\n");
    Print("\t以南京为例到东京或新加坡的延迟应该在70毫秒以内，如果超过100毫秒说明不正常，建议不要接受\n\n");
    Print("\t程序可以自动记录比赛信息到文件matchlog.csv，在对战中可以手工调整一些信息\n");
    Print("\t输入'记录'首字母'jl':\t按照提示记录对手的ID\n");
    Print("\t输入'结果'首字母'jg': 记录比分，比如输入'2 3' 则表示进两球丢三球\n");
    Print("\t重复输入两遍1~5数字，表示本场比赛前提示的信号格，比如输入33则表示比赛为三格\n");
    Print("\t匹配成功时，如果是点对点的会自动根据延迟估算信号格，如果有错误，可以手工修正\n");
    Print("\t不同颜色的点代表不同延迟依次是, <25ms 50ms 75ms 100ms 150ms 200ms 300ms 400ms >400ms");
    for (int sample : {20, 40, 70, 90, 120, 170, 210, 310, 410}) PrintLatencyDot(sample);
    Print("\n\t正在监听......屏幕上只显示丢包率波动超过 2%% 的信息\n");
    return;
  }
  Print("\nOnly sniff UDP traffic, if the game gets match but here is no display, that means it's a TCP match. "
        "Don't accept");
  Print("\nAntenna bar appears but here is no \"*****Confirming****\" for a PSP match, that means it's changed "
        "to TCP match");
  Print("\nColorful dot means different latency, <25ms 50ms 75ms 100ms 150ms 200ms 300ms 400ms >400ms failed");
  for (int sample : {20, 40, 70, 90, 120, 170, 210, 310, 410}) PrintLatencyDot(sample);
  Print("%s", console::kFailedProbeMark);
  Print("\nPress hh to show featurelist");
  Print("\n");
}

// Parses the prompt's answer as "%d" would: blanks, an optional sign, digits; no digits gives 0.
int ParseAdapterNumber(const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return end == text ? 0 : static_cast<int>(value);
}

// The listed number of the adapter with this system name, or, failing that, the adapter whose listed
// number the text is; 0 when there is none.
int AdapterNamed(pcap_if_t* const* list, int count, const char* name) {
  for (int i = 0; i < count; ++i)
    if (std::strcmp(list[i]->name, name) == 0) return i + 1;
  char* end = nullptr;
  const long number = std::strtol(name, &end, 10);
  if (end != name && *end == '\0' && number >= 1 && number <= count) return static_cast<int>(number);
  return 0;
}

// An adapter named with -i that start-up does not list: one without an IPv4 address that opens for capture
// on a link type the monitor reads (a mirrored switch port's, a bridge's); nullptr when there is none.
pcap_if_t* NamedAdapterWithoutIPv4(pcap_if_t* all, const char* name) {
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  for (pcap_if_t* adapter = all; adapter != nullptr; adapter = adapter->next)
    if (std::strcmp(adapter->name, name) == 0 && !HasIPv4Address(adapter) &&
        JudgeAdapterWith(AdapterOpening{}, adapter, errbuf, AdapterChoice::kNamed) == AdapterVerdict::kUsable)
      return adapter;
  return nullptr;
}

void ReportUnknownAdapter(pcap_if_t* all, const char* name) {
  for (const pcap_if_t* adapter = all; adapter != nullptr; adapter = adapter->next) {
    if (std::strcmp(adapter->name, name) == 0) {
      char errbuf[PCAP_ERRBUF_SIZE] = {};
      const AdapterVerdict verdict = JudgeAdapterWith(AdapterOpening{}, adapter, errbuf, AdapterChoice::kNamed);
      if (verdict == AdapterVerdict::kUsable) {
        PrintErr("Adapter %s cannot carry the game's traffic; -D lists the adapters that can\n",
                 platform::SafeText(name).c_str());
      } else {
        PrintErr("Adapter %s cannot carry the game's traffic: %s%s; -D lists the adapters that can\n",
                 platform::SafeText(name).c_str(), AdapterVerdictText(verdict, false).c_str(),
                 verdict == AdapterVerdict::kCannotOpen ? platform::SafeText(errbuf).c_str() : "");
      }
      return;
    }
  }
  PrintErr("No adapter named %s; -D lists the adapters that can be used\n", platform::SafeText(name).c_str());
}

// Fills the local address list of a live capture: the addresses given with --local (said on the console),
// or else the adapter's own. True when the list is also to be learned from the game's own requests as they
// come: no --local, on an adapter without an IPv4 address, whose own addresses are not the consoles'.
bool SetLiveLocalAddresses(const pcap_if_t* adapter, const std::vector<std::string>& given) {
  if (!given.empty()) {
    std::string list;
    for (const std::string& address : given) {
      const std::string text = AddressTextOf(address);
      if (!AddLocalAddress(text.c_str())) break;
      list += (list.empty() ? "" : ", ") + text;
    }
    Print(SystemSpeaksChinese() ? "玩家的地址（--local 指定）：%s\n" : "The player's addresses, from --local: %s\n",
          list.c_str());
    return false;
  }
  for (const pcap_addr_t* a = adapter->addresses; a != nullptr; a = a->next) {
    if (a->addr == nullptr || (a->addr->sa_family != AF_INET && a->addr->sa_family != AF_INET6)) continue;
    AddLocalAddress(SocketAddressText(a->addr));  // one too short for the local test (::1) is left out
  }
  return !HasIPv4Address(adapter);
}

using Steady = std::chrono::steady_clock;

// How long the end of a live run waits for its outputs (a terminal stopped with Ctrl-S, a pipe nobody
// reads, a lookup tool that hangs) before it logs the match itself and ends without them; the threads
// beside the capture get half of it to stop, so that the match's end is published within the other half.
constexpr auto kEndDeadline = std::chrono::seconds(3);

// The outputs did not finish by the deadline: the match in progress is logged here unless its line is
// written already, the recording is written out, and the program ends at once with status; whatever an
// output still holds is left.
[[noreturn]] void EndWithoutWaiting(ProgramPresenters& presenters, const std::optional<MatchEnded>& logged,
                                    int status) {
  if (logged) presenters.WriteLastLogLine(*logged);
  if (CaptureRecording* recording = TheCaptureRecording()) recording->Flush();
  // Only a console that keeps up can take a line now.
  if (presenters.Output().CaughtUp(&TheConsolePresenter()))
    PrintErr("\nThe outputs did not finish within %lld seconds: the match was logged without waiting for them "
             "(%llu reports were left out before)\n",
             static_cast<long long>(kEndDeadline.count()),
             static_cast<unsigned long long>(presenters.Output().LeftOut()));
  platform::EndProgramNow(status);
}

// The capture loop ends when the capture fails (the adapter was removed, say): the player hears why, and the
// match in progress goes to the log if it qualifies.
int EndAfterCaptureFailure(const char* reason, ProgramPresenters& presenters, MatchTracker& tracker,
                           MonitorThreads& threads) {
  tracker.Output().WaitUntilPresentedUntil(Steady::now() + kEndDeadline, &TheConsolePresenter());
  PrintErr("\nThe capture stopped: %s\n", reason);
  WaitForOpenPrompt(tracker);
  const Steady::time_point deadline = Steady::now() + kEndDeadline;
  const std::optional<MatchEnded> logged = tracker.EndMatchInProgress(platform::Now(), MonitorEnd::kCaptureStopped);
  // The failed capture's status says more than an incomplete file's.
  if (!threads.StopAndWaitUntil(deadline) || !tracker.Output().WaitUntilPresentedUntil(deadline))
    EndWithoutWaiting(presenters, logged, kExitCaptureFailed);
  ReportOutputFailures(tracker.Output());
  return kExitCaptureFailed;
}

// Ctrl-C, SIGTERM or SIGHUP ended the capture loop (see EndInOrderOnSignals), or standard output lost its
// reader: the match in progress ends as the capture's failure would end it, logged if it qualifies, the
// page is written once more and the recording out whole (the capture has ended: nothing writes to it any
// more), all within kEndDeadline. Status 0, or kExitOutputIncomplete when an output could not be written
// whole or in time.
int EndOnRequest(ProgramPresenters& presenters, MatchTracker& tracker, MonitorThreads& threads) {
  const Steady::time_point deadline = Steady::now() + kEndDeadline;
  // No lookup tool starts any more: what is not known now stays unknown.
  presenters.Output().Hurry();
  // The answers the player gave before the stop still go into the match's line.
  const bool threadsEnded = threads.StopAndWaitUntil(Steady::now() + kEndDeadline / 2);
  const std::optional<MatchEnded> logged = tracker.EndMatchInProgress(platform::Now(), MonitorEnd::kStopped);
  if (!threadsEnded || !presenters.Output().WaitUntilPresentedUntil(deadline))
    EndWithoutWaiting(presenters, logged, kExitOutputIncomplete);
  presenters.Finish();
  // The dots and the listening line end without a newline: the shell's prompt starts on a line of its own.
  Print("\n");
  return ReportOutputFailures(presenters.Output()) ? kExitOutputIncomplete : 0;
}

// -w's file, opened as the player (the privileges are given up by now), so the path can never make root
// write somewhere, and left as it is until the recording starts.
struct RecordingFile {
  int fd = -1;
  bool created = false;
};

// False when it cannot be written (the reason is printed).
bool OpenRecordingFile(const std::string& path, RecordingFile* file) {
  const char* why = nullptr;
  file->fd = platform::OpenForWriting(path.c_str(), &file->created, &why);
  if (file->fd < 0) PrintErr("Unable to write the capture to %s: %s\n", platform::SafeText(path).c_str(), why);
  return file->fd >= 0;
}

// A run refused after the file was opened leaves no file of its own making behind.
void AbandonRecordingFile(const std::string& path, const RecordingFile& file) {
  if (file.fd < 0) return;
  close(file.fd);
  if (file.created) unlink(path.c_str());
}

// The recording from here on: the file emptied and its header written; nullptr when that fails (the
// reason is printed).
std::unique_ptr<CaptureRecording> StartRecording(pcap_t* capture, const std::string& path, const RecordingFile& file) {
  std::string error;
  std::unique_ptr<CaptureRecording> recording = CaptureRecording::Start(capture, file.fd, path, &error);
  if (!recording) PrintErr("Unable to write the capture to %s: %s\n", platform::SafeText(path).c_str(), error.c_str());
  return recording;
}

// The adapter's capture, closed on every way out of the monitor.
struct CloseCapture {
  void operator()(pcap_t* capture) const { pcap_close(capture); }
};
using CaptureHandle = std::unique_ptr<pcap_t, CloseCapture>;

// While it lives, the first termination signal wakes the tracker's loop for the orderly end; the
// handler lets go of the tracker before the tracker goes.
class OrderlyEndOnSignals {
 public:
  explicit OrderlyEndOnSignals(MatchTracker& tracker) { platform::EndInOrderOnSignals(WakeCaptureLoop, &tracker); }
  ~OrderlyEndOnSignals() { platform::EndInOrderOnSignals(nullptr, nullptr); }
  OrderlyEndOnSignals(const OrderlyEndOnSignals&) = delete;
  OrderlyEndOnSignals& operator=(const OrderlyEndOnSignals&) = delete;
};

// This machine's IPv4 addresses that another device could reach the page on: not loopback, not link-local.
std::vector<std::string> MachineIPv4Addresses(const pcap_if_t* all) {
  std::vector<std::string> addresses;
  for (const pcap_if_t* adapter = all; adapter != nullptr; adapter = adapter->next)
    for (const pcap_addr_t* a = adapter->addresses; a != nullptr; a = a->next) {
      if (a->addr == nullptr || a->addr->sa_family != AF_INET) continue;
      const std::string text = IPv4Text(IPv4Of(a->addr));
      if (text.rfind("127.", 0) == 0 || text.rfind("169.254.", 0) == 0) continue;
      if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.push_back(text);
    }
  return addresses;
}

int EndAfterPause(int status) {
  platform::PauseForKey();
  return status;
}

}  // namespace

void EnableConsoleColours() {}

int LoadCaptureLibraries() { return platform::LoadCaptureDriver() ? 1 : 0; }

bool RefusedPromiscuousMode(int status, const char* error) {
  return status == PCAP_ERROR_PROMISC_PERM_DENIED ||
         (status == PCAP_ERROR && error != nullptr && std::strstr(error, "promiscuous mode") != nullptr);
}

pcap_t* OpenAdapterWith(const AdapterOpening& calls, const char* name, char* errbuf, int* status,
                        bool* promiscuous) {
  if (status != nullptr) *status = PCAP_ERROR;
  for (const int promiscuously : {1, 0}) {
    pcap_t* handle = calls.create(name, errbuf);
    if (handle == nullptr) return nullptr;
    pcap_set_snaplen(handle, kSnapshotLength);
    calls.setPromiscuous(handle, promiscuously);
    pcap_set_buffer_size(handle, kCaptureBufferBytes);
    // On Linux the kernel hands over a block of packets once it fills or kDeliveryDelayMs after its first
    // packet: at game rates every datagram arrives within that delay, in a flood the capture thread wakes
    // once per block instead of once per packet. Npcap hands each frame over as it comes.
    pcap_set_timeout(handle, kDeliveryDelayMs);
    pcap_set_immediate_mode(handle, platform::CaptureHandsOverEachFrame() ? 1 : 0);
    const int activated = calls.activate(handle);
    if (activated >= 0) {
      if (status != nullptr) *status = 0;
      if (promiscuous != nullptr) *promiscuous = promiscuously == 1;
      return handle;
    }
    std::snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s", pcap_geterr(handle));
    if (status != nullptr) *status = activated;
    pcap_close(handle);
    if (!RefusedPromiscuousMode(activated, errbuf)) return nullptr;
  }
  return nullptr;
}

pcap_t* OpenAdapter(const char* name, char* errbuf, int* status, bool* promiscuous) {
  return OpenAdapterWith(AdapterOpening{}, name, errbuf, status, promiscuous);
}

AdapterVerdict JudgeAdapterWith(const AdapterOpening& calls, const pcap_if_t* adapter, char* errbuf,
                                AdapterChoice choice) {
  const sockaddr* first = FirstIPv4Address(adapter);
  if (first == nullptr && choice == AdapterChoice::kByItself) return AdapterVerdict::kNoIPv4;
  int status = 0;
  pcap_t* trial = OpenAdapterWith(calls, adapter->name, errbuf, &status, nullptr);
  if (trial == nullptr)
    return platform::RefusedForCaptureRights(status) ? AdapterVerdict::kNoPermission : AdapterVerdict::kCannotOpen;
  const int link = pcap_datalink(trial);
  pcap_close(trial);
  if (!CapturesOnLinkType(link)) return AdapterVerdict::kOtherLinkType;
  if (first != nullptr && std::strncmp(IPv4Text(IPv4Of(first)), "169.254.", 8) == 0) return AdapterVerdict::kLinkLocal;
  if (adapter->description != nullptr && std::strncmp(adapter->description, "TAP-Windows", 11) == 0)
    return AdapterVerdict::kTapWindows;
  return AdapterVerdict::kUsable;
}

AdapterVerdict JudgeAdapter(const pcap_if_t* adapter, char* errbuf) {
  return JudgeAdapterWith(AdapterOpening{}, adapter, errbuf, AdapterChoice::kByItself);
}

bool HasIPv4Address(const pcap_if_t* adapter) { return FirstIPv4Address(adapter) != nullptr; }

std::string AdaptersOnlyNamedText(const AdapterOpening& calls, const pcap_if_t* all, bool chinese) {
  std::string text;
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  for (const pcap_if_t* adapter = all; adapter != nullptr; adapter = adapter->next) {
    // Loopback never carries a console's traffic; the capture library's pseudo-devices (`any`, the
    // netfilter and D-Bus ones) have no connection status, and opening them to try has effects of its own.
    if (HasIPv4Address(adapter) || (adapter->flags & PCAP_IF_LOOPBACK) != 0 ||
        (adapter->flags & PCAP_IF_CONNECTION_STATUS) == PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE)
      continue;
    if (JudgeAdapterWith(calls, adapter, errbuf, AdapterChoice::kNamed) != AdapterVerdict::kUsable) continue;
    const std::string name = platform::SafeText(adapter->name);
    text += "  " + name;
    if (adapter->description != nullptr) text += " (" + platform::SafeText(adapter->description) + ")";
    text += chinese ? ": 没有IPv4地址，所以不会被自动选择；用 -i " + name + " 可以在它上面抓包（比如交换机的镜像端口）\n"
                    : ": no IPv4 address, so never chosen by itself; -i " + name +
                          " captures on it (a switch's mirrored port, say)\n";
  }
  return text;
}

int QualifyAdapters(pcap_if_t* all, pcap_if_t** list, int max, int* refusedForPermission) {
  int count = 0;
  int refused = 0;
  char errbuf[PCAP_ERRBUF_SIZE];
  for (pcap_if_t* adapter = all; adapter != nullptr && count < max; adapter = adapter->next) {
    const AdapterVerdict verdict = JudgeAdapter(adapter, errbuf);
    if (verdict == AdapterVerdict::kUsable) list[count++] = adapter;
    if (verdict == AdapterVerdict::kNoPermission) ++refused;
  }
  if (refusedForPermission != nullptr) *refusedForPermission = refused;
  return count;
}

void ExplainMissingCapability(const char* programPath) {
  platform::ExplainMissingCaptureRights(platform::SafeText(programPath != nullptr ? programPath : "VantorOpponent").c_str(),
                                        SystemSpeaksChinese());
}

void PrintAdapterList(pcap_if_t* const* list, int count, bool withNames) {
  for (int i = 0; i < count; ++i) {
    Print(" %d:  ", i + 1);
    if (withNames) Print("%s  ", list[i]->name);
    for (const pcap_addr_t* a = list[i]->addresses; a != nullptr; a = a->next)
      if (a->addr != nullptr && a->addr->sa_family == AF_INET) Print("IP:%s\t", IPv4Text(IPv4Of(a->addr)));
    if (list[i]->description != nullptr)
      Print("\t(%s)\n", list[i]->description);
    else
      Print("\t\tNo Description\n");
  }
}

// Enumerates the system's adapters and keeps those that qualify; -1 (reported) when enumeration fails.
// When an adapter could not be opened for lack of the capture capability, the player hears how to get it.
// The caller frees *all.
static int FindAdapters(const char* programPath, pcap_if_t** all, pcap_if_t** adapters) {
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  if (pcap_findalldevs(all, errbuf) == -1) {
    PrintErr("Error in pcap_findalldevs: %s\n", errbuf);
    return -1;
  }
  int refused = 0;
  const int count = QualifyAdapters(*all, adapters, kMaxAdapters, &refused);
  if (refused > 0) ExplainMissingCapability(programPath);
  return count;
}

std::string AdapterVerdictText(AdapterVerdict verdict, bool chinese) {
  switch (verdict) {
    case AdapterVerdict::kUsable: return chinese ? "现在可以使用" : "usable now";
    case AdapterVerdict::kNoIPv4: return chinese ? "没有IPv4地址" : "no IPv4 address";
    case AdapterVerdict::kNoPermission:
      return std::string(chinese ? "没有在它上面抓包的权限（" : "no permission to capture on it (") +
             platform::CaptureRightsNeeded(chinese) + (chinese ? "）" : ")");
    case AdapterVerdict::kCannotOpen: return chinese ? "无法打开抓包：" : "cannot be opened for capture: ";
    case AdapterVerdict::kOtherLinkType: return chinese ? "既不是以太网也不是原始IP网卡" : "neither Ethernet nor raw IP";
    case AdapterVerdict::kLinkLocal:
      return chinese ? "它的第一个IPv4地址是链路本地地址（169.254.x.x）" : "its first IPv4 address is link-local (169.254.x.x)";
    case AdapterVerdict::kTapWindows: return chinese ? "TAP-Windows 网卡" : "a TAP-Windows adapter";
  }
  return "";
}

// With nothing to list or to start on: every adapter the system has, and why the monitor cannot capture
// on it, in the player's language.
static void PrintUnusableAdapters(pcap_if_t* all) {
  const bool chinese = SystemSpeaksChinese();
  Print("%s", chinese ? "没有可以使用的网卡：\n" : "No adapter can be used:\n");
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  for (const pcap_if_t* adapter = all; adapter != nullptr; adapter = adapter->next) {
    const AdapterVerdict verdict = JudgeAdapter(adapter, errbuf);
    Print("  %s: %s%s\n", adapter->name, AdapterVerdictText(verdict, chinese).c_str(),
          verdict == AdapterVerdict::kCannotOpen ? errbuf : "");
  }
}

// The adapters that only -i takes, after the others.
static void PrintAdaptersOnlyNamed(const pcap_if_t* all) {
  Print("%s", AdaptersOnlyNamedText(AdapterOpening{}, all, SystemSpeaksChinese()).c_str());
}

int ListAdapters(const char* programPath) {
  console::InitConsoleEncoding();
  if (!LoadCaptureLibraries()) return 1;
  pcap_if_t* all = nullptr;
  pcap_if_t* adapters[kMaxAdapters] = {};
  const int count = FindAdapters(programPath, &all, adapters);
  if (count < 0) return 1;
  if (count == 0) {
    Print("没有找到网卡，只能退出程序\n");
    PrintUnusableAdapters(all);
  }
  PrintAdapterList(adapters, count, true);
  PrintAdaptersOnlyNamed(all);
  pcap_freealldevs(all);
  return count == 0 ? 1 : 0;
}

int RunMonitor(const char* programPath, const CommandLine& line) {
  console::InitConsoleEncoding();
  platform::InstallTerminalRestore();
  platform::KeepRunningWhenOutputBreaks();
  platform::RaiseDescriptorLimit();

  ProgramPresenters presenters(line, true);
  EnableConsoleColours();
  Print("Ver. %s %s\n", __DATE__, __TIME__);
  TrackerSettings settings;
  ApplyStationOptions(line, settings);
  if (programPath != nullptr && std::strstr(programPath, "noscan") != nullptr) {
    settings.scanServers = false;
    Print("'noscan' in the file name. Don't scan the server\n");
  } else if (line.noScan) {
    settings.scanServers = false;
    Print("'--no-scan' given. Don't scan the server\n");
  }
  if (!ReserveSpeedSamples()) {
    PrintErr("Unable to reserve the speed-test sample buffers: %s\n", std::strerror(errno));
    return kExitFailure;
  }
  if (!LoadCaptureLibraries()) return 1;

  pcap_if_t* all = nullptr;
  pcap_if_t* adapters[kMaxAdapters] = {};
  const int count = FindAdapters(programPath, &all, adapters);
  if (count < 0) return 1;
  // -i may name an adapter that start-up does not list: one without an IPv4 address is taken as it is.
  pcap_if_t* withoutIPv4 = nullptr;
  if (!line.interfaceName.empty() && AdapterNamed(adapters, count, line.interfaceName.c_str()) == 0) {
    withoutIPv4 = NamedAdapterWithoutIPv4(all, line.interfaceName.c_str());
    if (withoutIPv4 == nullptr) {
      ReportUnknownAdapter(all, line.interfaceName.c_str());
      pcap_freealldevs(all);
      return kExitUsage;
    }
  }
  if (count == 0 && withoutIPv4 == nullptr) {
    Print("没有找到网卡，只能退出程序\n");
    PrintUnusableAdapters(all);
    PrintAdaptersOnlyNamed(all);
    pcap_freealldevs(all);
    return EndAfterPause(0);
  }
  if (count > 0 && SystemSpeaksChinese()) {
    Print("\n根据绑定IP或者网卡描述选择真实在用的有线网卡，一般名字里包含Realtek、GbE、 Ethernet、Controller之类字眼\n"
          "比如 Realtek PCIe GbE Family Controller， Killer E2200 Gigabit Ethernet Controller 之类\n"
          "比如绑定IP地址以 192.168 开头之类\n\n");
  }
  PrintAdapterList(adapters, count, false);

  int chosen = 0;
  if (withoutIPv4 != nullptr) {
    Print(SystemSpeaksChinese() ? "在没有IPv4地址的网卡 %s 上抓包%s\n" : "Capturing on %s, which has no IPv4 address%s\n",
          platform::SafeText(withoutIPv4->name).c_str(),
          !line.localAddresses.empty() ? ""
          : SystemSpeaksChinese()      ? "：玩家的地址从游戏自己的请求中得知（也可以用 --local 指定）"
                                       : ": the player's addresses are learned from the game's own requests (--local "
                                         "names them)");
  } else if (!line.interfaceName.empty()) {
    chosen = AdapterNamed(adapters, count, line.interfaceName.c_str());
    if (chosen == 0) {
      ReportUnknownAdapter(all, line.interfaceName.c_str());
      pcap_freealldevs(all);
      return kExitUsage;
    }
    Print("Select  No. %d adapter  by parameter \n", chosen);
  } else if (count == 1) {
    chosen = 1;
  } else if (!line.hasAdapterArgument && platform::NoOneCanType()) {
    // A service has nobody at a terminal: a question would wait for ever.
    PrintErr("%d adapters can carry the game's traffic and nobody can answer which: name one with -i NAME "
             "(-D lists them)\n", count);
    pcap_freealldevs(all);
    return kExitUsage;
  } else if (!line.hasAdapterArgument) {
    Print("Please enter the number to select adapter(1-%d):", count);
    char answer[64] = {};
    platform::ReadLine(answer, sizeof answer);
    chosen = ParseAdapterNumber(answer);
  } else if (line.adapterArgument.size() > 1) {
    Print("too many cards\n");
    pcap_freealldevs(all);
    return EndAfterPause(0);
  } else {
    // An empty argument reads as its terminating zero, as a C string would.
    chosen = (line.adapterArgument.empty() ? '\0' : line.adapterArgument[0]) - '0';
    Print("Select  No. %d adapter  by parameter \n", chosen);
  }
  if (withoutIPv4 == nullptr && (chosen < 1 || chosen > count)) {
    Print("\n选择网卡编号超出范围.\n");
    pcap_freealldevs(all);
    return EndAfterPause(kExitFailure);
  }
  pcap_if_t* adapter = withoutIPv4 != nullptr ? withoutIPv4 : adapters[chosen - 1];
  const bool learnLocalAddresses = SetLiveLocalAddresses(adapter, line.localAddresses);

  char errbuf[PCAP_ERRBUF_SIZE] = {};
  int openStatus = 0;
  const CaptureHandle capture(OpenAdapter(adapter->name, errbuf, &openStatus));
  if (capture == nullptr) {
    PrintErr(SystemSpeaksChinese() ? "\n无法打开网卡：%s\n" : "\nUnable to open the adapter: %s\n", errbuf);
    if (platform::RefusedForCaptureRights(openStatus)) ExplainMissingCapability(programPath);
    pcap_freealldevs(all);
    return EndAfterPause(kExitFailure);
  }
  const int linkType = pcap_datalink(capture.get());
  if (!CapturesOnLinkType(linkType)) {
    PrintErr("\nonly support Ethernet and viture adapter\n");
    pcap_freealldevs(all);
    return EndAfterPause(kExitFailure);
  }
  bpf_u_int32 netmask = 0xffffff;
  if (adapter->addresses != nullptr && adapter->addresses->netmask != nullptr &&
      adapter->addresses->netmask->sa_family == AF_INET)
    netmask = IPv4Of(adapter->addresses->netmask);
  char filter[kCaptureFilterSize];
  BuildCaptureFilter(linkType, filter, sizeof filter);
  bpf_program program{};
  if (pcap_compile(capture.get(), &program, filter, 1, netmask) < 0) {
    PrintErr("\nUnable to compile the packet filter. Check the syntax.\n");
    pcap_freealldevs(all);
    return EndAfterPause(kExitFailure);
  }
  if (pcap_setfilter(capture.get(), &program) < 0) {
    PrintErr("\nError setting the filter.\n");
    pcap_freecode(&program);
    pcap_freealldevs(all);
    return EndAfterPause(kExitFailure);
  }
  pcap_freecode(&program);
  if (!platform::DropRootPrivileges(line.dropUser)) {
    pcap_freealldevs(all);
    return EndAfterPause(kExitFailure);
  }
  // Every output is checked before any is changed: a refused run leaves the player's files as they were.
  RecordingFile recordingFile;
  const bool recordingOpen = line.recording.empty() || OpenRecordingFile(line.recording, &recordingFile);
  if (!recordingOpen || !presenters.CheckFiles()) {
    AbandonRecordingFile(line.recording, recordingFile);
    pcap_freealldevs(all);
    return kExitUsage;
  }
  std::unique_ptr<CaptureRecording> recording;
  if (!line.recording.empty()) recording = StartRecording(capture.get(), line.recording, recordingFile);
  if ((!line.recording.empty() && !recording) || !presenters.Install()) {
    pcap_freealldevs(all);
    return kExitUsage;
  }
  // The page's server starts as the user the monitor now runs as, without a capability, and stops before
  // the presenters go.
  std::unique_ptr<WebServer> livePage;
  if (!line.serve.empty()) {
    livePage = StartLivePage(line, *presenters.Live(), MachineIPv4Addresses(all));
    if (!livePage) {
      pcap_freealldevs(all);
      return kExitUsage;
    }
  }

  PrintInstructionBanner();
  if (count == 1 && withoutIPv4 == nullptr) Print("\n There is only one active adapter. Automatically selected ");
  // Linux adapters often have no description; their system name tells the player which one it is.
  Print("\n Listening on (%s) /////",
        adapter->description != nullptr ? adapter->description : adapter->name);
  const std::string adapterName = adapter->name;
  pcap_freealldevs(all);

  // The recording stays for the process; the end of the process writes out what its buffer holds.
  SetCaptureRecording(recording.release());
  // This thread owns the match from here on. The worker threads leave the termination signals to it: the
  // first one wakes its loop, which ends the program in order.
  MatchTracker tracker(presenters.Output(), settings);
  const OrderlyEndOnSignals orderlyEnd(tracker);
  MonitorThreads threads;
  threads.Start(tracker);
  ClearSpeedActivity();
  const CaptureLoopEnd end = RunCaptureLoop(capture.get(), adapterName.c_str(), tracker, {}, learnLocalAddresses);
  if (end == CaptureLoopEnd::kStopRequested) return EndOnRequest(presenters, tracker, threads);
  // A failed capture's match end still waits for an answer the player is typing.
  return EndAfterCaptureFailure(
      end == CaptureLoopEnd::kAdapterGone ? "The interface disappeared" : pcap_geterr(capture.get()), presenters,
      tracker, threads);
}

}  // namespace vantor
