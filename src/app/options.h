// The command line: the adapter number of old, and the options for naming an adapter or reading a file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/console_out.h"

namespace vantor {

// Exit status for a command line the program cannot follow (unknown option, missing value, no such
// adapter, a file that is not a capture).
inline constexpr int kExitUsage = 2;
// Exit status for a failure once start-up is under way (255 as a shell sees it).
inline constexpr int kExitFailure = -1;
// Exit status for a capture that failed while the monitor listened (the adapter was removed).
inline constexpr int kExitCaptureFailed = 1;
// Exit status for a run that went to its end but could not write one of its files whole (--json, --log or
// matchlog.csv, --html, --report's page, -w: a full disk, say); standard error says which and why.
inline constexpr int kExitOutputIncomplete = 3;

enum class ProgramAction {
  kMonitor,       // live capture; the adapter comes from -i, the adapter number or the prompt
  kListAdapters,  // -D
  kReplay,        // -r FILE
  kHelp,          // -h
  kVersion,       // --version
  kReport,        // --report OUT EVENTS...: a report from event files, nothing captured
  kUsageError,    // see CommandLine::error
};

struct CommandLine {
  ProgramAction action = ProgramAction::kMonitor;
  // The first argument that is not an option, read as the adapter number exactly as it always was;
  // everything after it is ignored.
  bool hasAdapterArgument = false;
  std::string adapterArgument;
  std::string interfaceName;                // -i, empty when not given
  std::string captureFile;                  // -r
  std::vector<std::string> localAddresses;  // --local, in the order given
  std::string dropUser;                     // -Z: whom root becomes once the capture is open; "root" stays
  std::string jsonEvents;                   // --json: the event file, "-" for standard output; empty: none
  bool noScan = false;                      // --no-scan: as "noscan" in the program's path
  std::string matchLog;                     // --log: where the match log goes; empty: matchlog.csv here
  std::string recording;                    // -w: every captured datagram to this pcap file; empty: none
  console::ColourChoice colour = console::ColourChoice::kAuto;  // --color
  std::string htmlReport;                   // --html: the report page kept up to date; empty: none
  bool summary = false;                     // --summary: a summary line after each match's end
  std::string serve;                        // --serve: "[ADDRESS:]PORT" of the live page; empty: none
  std::string serveTokenFile;               // --serve-token-file: where the page's token is kept
  int serveClients = 16;                    // --serve-clients: connections served at once
  bool hideAddresses = false;               // --hide-addresses: others' addresses hidden off the console
  std::string reportPage;                   // --report: the page to write
  std::vector<std::string> reportEvents;    // --report: the event files it is made from
  std::string error;                        // what was wrong, for kUsageError

  // The stations (the local consoles and PCs) the monitor follows apart:
  size_t stations = 32;                     // --stations: followed at once
  std::vector<std::string> stationNames;    // --station NAME=ADDRESS, checked, in the order given
  std::string keysFor;                      // --keys-for NAME|ADDRESS: the station the keyboard commands apply to
  std::string onlyStation;                  // --only-station NAME|ADDRESS: --report's and --html's station
};

// Whether a station's name is one the monitor takes: 1 to 31 letters, digits, '-' and '_' (it becomes part
// of a file name, matchlog-NAME.csv).
bool IsStationName(const std::string& name);

// Reads argv (argv[0] is the program) without touching anything else but getopt's own position. Options
// come before the adapter number; "--" ends them.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage text, every option and the adapter number included, for a program started as programName.
std::string UsageText(const char* programName);

}  // namespace vantor
