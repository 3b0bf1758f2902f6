// Command line parsing: a pure function of argv, so every form can be tested without a capture.
#include "app/options.h"

#include <getopt.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/local_addresses.h"
#include "net/address_text.h"
#include "platform/capture_rights.h"
#include "platform/companion_names.h"
#include "platform/privileges.h"
#include "serve/serve_address.h"

namespace vantor {
namespace {

// getopt_long's values for the options that have no short letter.
enum LongOnly : int {
  kOptLocal = 256,
  kOptJson,
  kOptNoScan,
  kOptLog,
  kOptColour,
  kOptVersion,
  kOptHtml,
  kOptSummary,
  kOptReport,
  kOptServe,
  kOptServeTokenFile,
  kOptServeClients,
  kOptHideAddresses,
  // The stations' options.
  kOptStations,
  kOptStation,
  kOptKeysFor,
  kOptOnlyStation,
};

// One row per option. The leading "+" stops at the first argument that is not an option (the adapter
// number, read as it always was), ":" reports a missing value apart from an unknown option.
constexpr const char* kShortOptions = "+:hDi:r:Z:w:";
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kOptVersion},
    {"list-interfaces", no_argument, nullptr, 'D'},
    {"interface", required_argument, nullptr, 'i'},
    {"read", required_argument, nullptr, 'r'},
    {"local", required_argument, nullptr, kOptLocal},
    {"relinquish-privileges", required_argument, nullptr, 'Z'},
    {"json", required_argument, nullptr, kOptJson},
    {"no-scan", no_argument, nullptr, kOptNoScan},
    {"log", required_argument, nullptr, kOptLog},
    {"write", required_argument, nullptr, 'w'},
    {"color", required_argument, nullptr, kOptColour},
    {"html", required_argument, nullptr, kOptHtml},
    {"summary", no_argument, nullptr, kOptSummary},
    {"report", required_argument, nullptr, kOptReport},
    {"serve", required_argument, nullptr, kOptServe},
    {"serve-token-file", required_argument, nullptr, kOptServeTokenFile},
    {"serve-clients", required_argument, nullptr, kOptServeClients},
    {"hide-addresses", no_argument, nullptr, kOptHideAddresses},
    {"stations", required_argument, nullptr, kOptStations},
    {"station", required_argument, nullptr, kOptStation},
    {"keys-for", required_argument, nullptr, kOptKeysFor},
    {"only-station", required_argument, nullptr, kOptOnlyStation},
    {nullptr, 0, nullptr, 0},
};

bool IsAddressText(const std::string& text) {
  unsigned char bytes[16];
  return ParseAddressText(kFamilyIPv4, text.c_str(), bytes) == 1 ||
         ParseAddressText(kFamilyIPv6, text.c_str(), bytes) == 1;
}

// The stations' options (--stations, --station, --keys-for, --only-station): "" when value is taken,
// otherwise why not.
std::string TakeStationOption(int letter, const std::string& value, CommandLine& line) {
  switch (letter) {
    case kOptStations: {
      const bool digits = value.size() <= 4 && value.find_first_not_of("0123456789") == std::string::npos;
      const int stations = digits ? std::stoi(value) : 0;
      if (stations < 1 || stations > 1024) return "--stations " + value + ": a number from 1 to 1024";
      line.stations = static_cast<size_t>(stations);
      return "";
    }
    case kOptStation: {
      const size_t equals = value.find('=');
      const std::string name = equals == std::string::npos ? "" : value.substr(0, equals);
      const std::string address = equals == std::string::npos ? "" : value.substr(equals + 1);
      if (equals == std::string::npos || !IsAddressText(address))
        return "--station " + value + ": NAME=ADDRESS, the station's name and its IPv4 or IPv6 address";
      if (!IsStationName(name))
        return "--station " + value + ": a name of 1 to 31 letters, digits, '-' and '_' (it names the file matchlog-" +
               "NAME.csv)";
      for (const std::string& given : line.stationNames) {
        const size_t at = given.find('=');
        if (given.substr(0, at) == name) return "--station " + value + ": the name " + name + " is given twice";
        if (given.substr(at + 1) == address) return "--station " + value + ": the address " + address + " is named twice";
      }
      line.stationNames.push_back(value);
      return "";
    }
    case kOptKeysFor:
      line.keysFor = value;
      return "";
    case kOptOnlyStation:
      line.onlyStation = value;
      return "";
    default:
      return "unknown option";
  }
}

CommandLine Fail(std::string error) {
  CommandLine result;
  result.action = ProgramAction::kUsageError;
  result.error = std::move(error);
  return result;
}

// The option as the player typed it, for messages: "--read" or "--read=" (value in the same word) for a
// long one, "-r" for a short one. longIndex is -1 for a short option; valueAt is the value getopt found.
std::string OptionAsTyped(int longIndex, int letter, const char* valueAt, const char* word) {
  if (longIndex < 0) return std::string("-") + static_cast<char>(letter);
  std::string typed = std::string("--") + kLongOptions[longIndex].name;
  if (valueAt != nullptr && valueAt != word) typed += '=';
  return typed;
}

// What getopt_long refused with '?': an option it does not know, or a value given with "=" to one that
// takes none. getopt sets optopt to 0 for an unknown long option, to the option's value for a long one
// given a value (a letter that names a known short option, or one of ours above 255), else to the letter.
std::string RefusedOption(int letter, const char* word) {
  const std::string_view text = word;
  const std::string name(text.substr(0, text.find('=')));
  if (letter == 0) return "unknown option " + name;
  if (letter > 255 || (letter != ':' && std::strchr(kShortOptions + 2, letter) != nullptr)) return "option " + name + " takes no value";
  return std::string("unknown option -") + static_cast<char>(letter);
}

// Whether word is "--name=value" for a long option that takes no value.
bool GivenAValueItTakesNot(const char* word) {
  const std::string_view text = word;
  const size_t equals = text.find('=');
  if (!text.starts_with("--") || equals == std::string_view::npos) return false;
  const std::string_view name = text.substr(2, equals - 2);
  for (int i = 0; kLongOptions[i].name != nullptr; ++i)
    if (name == kLongOptions[i].name) return kLongOptions[i].has_arg == no_argument;
  return false;
}

// --local's value: an address long enough for the local test, and room for it in the list.
std::string LocalAddressProblem(const std::string& value, const std::vector<std::string>& taken) {
  if (!IsAddressText(value)) return "--local " + value + ": not an IPv4 or IPv6 address";
  const std::string asCaptured = AddressTextOf(value);
  if (!LongEnoughForTheLocalTest(asCaptured.c_str()))
    return "--local " + value + ": too short to tell the player's machine from others (the local " +
           "address test leaves out an address's last 3 characters; " + asCaptured + " has " +
           std::to_string(asCaptured.size()) + ", at least " + std::to_string(kLocalAddressMinLength) +
           " are needed)";
  if (taken.size() == kMostLocalAddresses)
    return "--local given more than " + std::to_string(kMostLocalAddresses) + " times; the list of local " +
           "addresses holds " + std::to_string(kMostLocalAddresses);
  return "";
}

bool ColourChoiceOf(std::string_view text, console::ColourChoice* choice) {
  if (text == "auto") *choice = console::ColourChoice::kAuto;
  else if (text == "always") *choice = console::ColourChoice::kAlways;
  else if (text == "never") *choice = console::ColourChoice::kNever;
  else return false;
  return true;
}

// Options that only one kind of run can use, and the adapter number's place among them.
std::string CombinationProblem(const CommandLine& line, bool listAdapters, bool servingClientsGiven) {
  const bool reading = !line.captureFile.empty();
  const bool naming = !line.interfaceName.empty();
  if (listAdapters && (reading || naming || line.hasAdapterArgument))
    return "-D lists the adapters; it takes no adapter and no file";
  if (reading && naming) return "-r reads a file; it cannot be combined with -i";
  if (line.hasAdapterArgument && (reading || naming)) return "an adapter number cannot be combined with -i or -r";
  if (!line.localAddresses.empty() && listAdapters) return "-D lists the adapters; it takes no --local";
  if (!line.jsonEvents.empty() && listAdapters) return "-D lists the adapters; it writes no events";
  if (listAdapters && (!line.matchLog.empty() || line.noScan))
    return "-D lists the adapters; it takes no --log and no --no-scan";
  if (!line.recording.empty() && (reading || listAdapters))
    return "-w records a live capture; it cannot be combined with -r or -D";
  // Inferring the local addresses takes a first pass over the file; standard input has only one.
  if (line.captureFile == "-" && line.localAddresses.empty())
    return "-r - (standard input) needs the local addresses given with --local";
  const bool reporting = !line.reportPage.empty();
  const bool serving = !line.serve.empty();
  if (reporting && (listAdapters || reading || naming || !line.jsonEvents.empty() || !line.htmlReport.empty() ||
                    line.summary || !line.matchLog.empty() || !line.recording.empty() || line.noScan || serving ||
                    !line.localAddresses.empty()))
    return "--report makes a page from event files; it takes no other option but --hide-addresses";
  if (serving && (reading || listAdapters)) return "--serve shows a live capture; it cannot be combined with -r or -D";
  if (!serving && (!line.serveTokenFile.empty() || servingClientsGiven))
    return "--serve-token-file and --serve-clients apply to --serve";
  if (listAdapters && line.hideAddresses) return "-D lists the adapters; it shows no address to hide";
  if (listAdapters && (!line.htmlReport.empty() || line.summary)) return "-D lists the adapters; it reports no match";
  return "";
}

}  // namespace

bool IsStationName(const std::string& name) {
  if (name.empty() || name.size() > 31) return false;
  for (const char c : name) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!safe) return false;
  }
  return true;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  bool listAdapters = false;
  bool servingClientsGiven = false;
  // getopt_long reads from a process-wide position: start it afresh (0 also resets glibc's state), keep it
  // quiet (every message is ours), and hand it the words; with "+" it neither reorders nor changes them.
  std::vector<char*> words;
  for (int i = 0; i < argc; ++i) words.push_back(const_cast<char*>(argv[i] != nullptr ? argv[i] : ""));
  words.push_back(nullptr);
  optind = 0;
  opterr = 0;
  for (;;) {
    // A lone "-" is no option; standard input is given to -r, never as an adapter.
    const int next = optind == 0 ? 1 : optind;
    if (next < argc && std::string_view(words[next]) == "-") return Fail("unknown option -");
    int longIndex = -1;
    const int letter = getopt_long(argc, words.data(), kShortOptions, kLongOptions, &longIndex);
    if (letter == -1) break;
    const char* word = words[optind - 1];
    // mingw's getopt_long reports a value given to an option that takes none as a missing one.
    if (letter == '?' || (letter == ':' && GivenAValueItTakesNot(word))) return Fail(RefusedOption(optopt, word));
    if (letter == ':') {
      const int missing = optopt;
      int index = -1;
      for (int i = 0; kLongOptions[i].name != nullptr; ++i)
        if (std::string_view(word).substr(0, 2) == "--" && kLongOptions[i].val == missing) index = i;
      return Fail("option " + OptionAsTyped(index, missing, nullptr, word) + " needs a value");
    }
    const std::string value = optarg != nullptr ? optarg : "";
    if (optarg != nullptr && value.empty())
      return Fail("option " + OptionAsTyped(longIndex, letter, optarg, word) + " needs a value");
    switch (letter) {
      case 'h':
        line.action = ProgramAction::kHelp;
        return line;
      case kOptVersion:
        line.action = ProgramAction::kVersion;
        return line;
      case 'D':
        listAdapters = true;
        break;
      case 'i':
        line.interfaceName = value;
        break;
      case 'r':
        line.captureFile = value;
        break;
      case 'Z':
        if (const char* why = platform::WhyNoUserToBecome()) return Fail(why);
        line.dropUser = value;
        break;
      case kOptJson:
        line.jsonEvents = value;
        break;
      case kOptLocal:
        if (std::string problem = LocalAddressProblem(value, line.localAddresses); !problem.empty())
          return Fail(problem);
        line.localAddresses.push_back(value);
        break;
      case kOptNoScan:
        line.noScan = true;
        break;
      case kOptLog:
        line.matchLog = value;
        break;
      case 'w':
        line.recording = value;
        break;
      case kOptColour:
        if (!ColourChoiceOf(value, &line.colour))
          return Fail("--color " + value + ": auto, always or never");
        break;
      case kOptHtml:
        line.htmlReport = value;
        break;
      case kOptSummary:
        line.summary = true;
        break;
      case kOptReport:
        line.reportPage = value;
        break;
      case kOptServe: {
        std::string why;
        if (!ParseServeAddress(value, &why)) return Fail("--serve " + value + ": " + why);
        line.serve = value;
        break;
      }
      case kOptServeTokenFile:
        line.serveTokenFile = value;
        break;
      case kOptServeClients: {
        const bool digits = value.size() <= 3 && value.find_first_not_of("0123456789") == std::string::npos;
        const int clients = digits ? std::stoi(value) : 0;
        if (clients < 1 || clients > 256) return Fail("--serve-clients " + value + ": a number from 1 to 256");
        line.serveClients = clients;
        servingClientsGiven = true;
        break;
      }
      case kOptHideAddresses:
        line.hideAddresses = true;
        break;
      case kOptStations:
      case kOptStation:
      case kOptKeysFor:
      case kOptOnlyStation:
        if (std::string problem = TakeStationOption(letter, value, line); !problem.empty()) return Fail(problem);
        break;
      default:
        return Fail(RefusedOption(0, word));
    }
  }
  if (!line.reportPage.empty()) {
    // Every argument after the options is an event file: the report is made from them all.
    for (int i = optind; i < argc; ++i) line.reportEvents.emplace_back(words[i]);
    if (line.reportEvents.empty())
      return Fail("--report " + line.reportPage + " needs at least one event file after it");
  } else if (optind < argc) {
    // The adapter number as it always was: only the first such argument counts.
    line.hasAdapterArgument = true;
    line.adapterArgument = words[optind];
  }

  if (std::string problem = CombinationProblem(line, listAdapters, servingClientsGiven); !problem.empty())
    return Fail(problem);
  if (!line.keysFor.empty() && !IsAddressText(line.keysFor)) {
    bool named = false;
    for (const std::string& given : line.stationNames) named = named || given.substr(0, given.find('=')) == line.keysFor;
    if (!named) return Fail("--keys-for " + line.keysFor + ": the name of a --station or an address");
  }
  if (!line.reportPage.empty())
    line.action = ProgramAction::kReport;
  else if (listAdapters)
    line.action = ProgramAction::kListAdapters;
  else if (!line.captureFile.empty())
    line.action = ProgramAction::kReplay;
  return line;
}

std::string UsageText(const char* programName) {
  std::string text = "Usage: ";
  text += programName;
  text += " [options] [adapter-number]\n"
          "Watches the game's UDP traffic and reports match type, latency and packet loss.\n"
          "\n"
          "  adapter-number        one digit: the adapter's number in the list printed at start-up\n"
          "                        (only read when more than one adapter can be used)\n"
          "  -D, --list-interfaces list the adapters that can be used, with their numbers, and exit\n"
          "  -i, --interface NAME  capture on the adapter with this system name (or listed number)\n"
          "  -r, --read FILE       analyse a pcap or pcapng capture file instead of an adapter\n"
          "                        (- reads standard input; give --local with it)\n"
          "      --local ADDR      an address of the player's machine or console (repeatable), live or\n"
          "                        with -r; without it they are the adapter's own addresses, or the\n"
          "                        senders of the game's requests (on an adapter without an IPv4\n"
          "                        address, and in a capture file)\n";
  // Windows has no root to give up.
  if (platform::WhyNoUserToBecome() == nullptr)
    text += "  -Z, --relinquish-privileges USER\n"
            "                        started as root: run as USER once the capture is open (without -Z:\n"
            "                        the user who started sudo; -Z root stays root)\n";
  text += "      --json FILE       append every report to FILE as one JSON object per line (the fields\n"
          "                        are described in ";
  text += platform::kEventsPage;
  text += "); - writes them to standard output\n"
          "                        instead of the console's match reports (the start-up and end lines\n"
          "                        and the messages go to standard error)\n"
          "      --html FILE       keep a match report in FILE: one page of charts and tables that opens\n"
          "                        in any browser (live: rewritten after each logged match, at most every\n"
          "                        5 seconds; with -r: at the end)\n"
          "      --summary         after each \"Match ends\" a line with the match's duration, latency\n"
          "                        figures, jitter, loss and a sparkline of its latency\n"
          "      --report OUT.html EVENTS.jsonl...\n"
          "                        write the match report of event files made with --json to OUT.html\n"
          "                        and exit (every argument after the options is an event file)\n"
          "      --serve [ADDRESS:]PORT\n"
          "                        serve the live page, its event stream and /metrics at ADDRESS\n"
          "                        (127.0.0.1 by default; any other address asks for a token)\n"
          "      --serve-token-file FILE\n"
          "                        keep the page's token in FILE (mode 0600) across restarts\n"
          "      --serve-clients COUNT\n"
          "                        connections the page's server serves at once (16)\n"
          "      --hide-addresses  show others' addresses only as their network and location on the\n"
          "                        page, the overlay, the events and the report (not on the console)\n"
          "      --no-scan         never scan the game server's ports (as \"noscan\" in the program's\n"
          "                        file name does)\n"
          "      --log FILE        write the match log to FILE instead of matchlog.csv in the working\n"
          "                        folder\n"
          "      --station NAME=ADDRESS\n"
          "                        name the console or PC at ADDRESS (letters, digits, - and _): its\n"
          "                        console lines say [NAME], its matches go to matchlog-NAME.csv\n"
          "                        (repeatable)\n"
          "      --stations COUNT  consoles and PCs followed at once (32)\n"
          "      --keys-for NAME|ADDRESS\n"
          "                        the station the keyboard commands apply to when several play\n"
          "      --only-station NAME|ADDRESS\n"
          "                        only that station's matches in --report and --html\n"
          "  -w, --write FILE      live capture: also save the game's datagrams (its messages, the\n"
          "                        speed tests) to the pcap file FILE (replaced), to analyse again\n"
          "                        later with -r\n"
          "      --color=WHEN      colours and bells: auto (only on a terminal, and not when NO_COLOR is\n"
          "                        set or TERM is dumb), always or never; auto by default\n"
          "  -h, --help            show this text and exit\n"
          "      --version         show the version and the build, and exit\n"
          "\n"
          "Options come before the adapter number. \"noscan\" in the program's file name turns the\n"
          "server port scan off. ";
  text += platform::CaptureRightsHelp();
  text += "Exit status: 0 done, 1 capture library\n"
          "failure (-D: no adapter can be used), 2 bad command line or file, 3 a file the program writes\n"
          "(--json, --log or matchlog.csv, --html, --report's page, -w) not written whole, 255 start-up\n"
          "failure.\n";
  return text;
}

}  // namespace vantor
