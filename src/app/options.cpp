// Command line parsing: a pure function of argv, so every form can be tested without a capture.
#include "app/options.h"

#include <string>
#include <string_view>
#include <utility>

#include "match/match_session.h"
#include "net/local_addresses.h"
#include "net/address_text.h"

namespace vantor {
namespace {

struct ValueOption {
  const char* shortName;  // nullptr when there is none
  const char* longName;
};

constexpr ValueOption kInterface{"-i", "--interface"};
constexpr ValueOption kRead{"-r", "--read"};
constexpr ValueOption kLocal{nullptr, "--local"};
constexpr ValueOption kDropUser{"-Z", "--relinquish-privileges"};
constexpr ValueOption kJson{nullptr, "--json"};
constexpr ValueOption kHtml{nullptr, "--html"};
constexpr ValueOption kReport{nullptr, "--report"};

bool IsAddressText(const std::string& text) {
  unsigned char bytes[16];
  return inet_pton(kFamilyIPv4, text.c_str(), bytes) == 1 || inet_pton(kFamilyIPv6, text.c_str(), bytes) == 1;
}

// Takes a value option in any of its forms ("-i eth0", "-ieth0", "--interface eth0",
// "--interface=eth0"). Returns false when arg is not this option; sets error when its value is missing.
bool TakeValue(const ValueOption& option, int argc, const char* const* argv, int* i, std::string* value,
               std::string* error) {
  const std::string_view arg = argv[*i];
  const std::string_view longName = option.longName;
  bool inlineValue = false;
  size_t valueAt = 0;
  if (arg == longName || (option.shortName != nullptr && arg == option.shortName)) {
    inlineValue = false;
  } else if (arg.size() > longName.size() && arg.substr(0, longName.size()) == longName &&
             arg[longName.size()] == '=') {
    inlineValue = true;
    valueAt = longName.size() + 1;
  } else if (option.shortName != nullptr && arg.size() > 2 && arg.substr(0, 2) == option.shortName) {
    inlineValue = true;
    valueAt = 2;
  } else {
    return false;
  }
  if (inlineValue) {
    *value = std::string(arg.substr(valueAt));
  } else if (*i + 1 < argc) {
    *value = argv[++*i];
  } else {
    *error = std::string("option ") + std::string(arg) + " needs a value";
    return true;
  }
  if (value->empty()) *error = std::string("option ") + std::string(arg) + " needs a value";
  return true;
}

CommandLine Fail(std::string error) {
  CommandLine result;
  result.action = ProgramAction::kUsageError;
  result.error = std::move(error);
  return result;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  bool listAdapters = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i] != nullptr ? argv[i] : "";
    if (optionsEnded || arg[0] != '-') {
      // The adapter number as it always was: only the first such argument counts.
      line.hasAdapterArgument = true;
      line.adapterArgument = arg;
      break;
    }
    const std::string_view option = arg;
    if (option == "--") {
      optionsEnded = true;
      continue;
    }
    if (option == "-h" || option == "--help") {
      line.action = ProgramAction::kHelp;
      return line;
    }
    if (option == "--version") {
      line.action = ProgramAction::kVersion;
      return line;
    }
    if (option == "-D" || option == "--list-interfaces") {
      listAdapters = true;
      continue;
    }
    if (option == "--summary") {
      line.summary = true;
      continue;
    }
    std::string value;
    std::string error;
    if (TakeValue(kInterface, argc, argv, &i, &value, &error)) {
      if (!error.empty()) return Fail(error);
      line.interfaceName = value;
    } else if (TakeValue(kRead, argc, argv, &i, &value, &error)) {
      if (!error.empty()) return Fail(error);
      line.captureFile = value;
    } else if (TakeValue(kDropUser, argc, argv, &i, &value, &error)) {
      if (!error.empty()) return Fail(error);
      line.dropUser = value;
    } else if (TakeValue(kJson, argc, argv, &i, &value, &error)) {
      if (!error.empty()) return Fail(error);
      line.jsonEvents = value;
    } else if (TakeValue(kHtml, argc, argv, &i, &value, &error)) {
      if (!error.empty()) return Fail(error);
      line.htmlReport = value;
    } else if (TakeValue(kReport, argc, argv, &i, &value, &error)) {
      if (!error.empty()) return Fail(error);
      // Every argument after the page is an event file: the report is the last option.
      line.reportPage = value;
      for (++i; i < argc; ++i) line.reportEvents.emplace_back(argv[i] != nullptr ? argv[i] : "");
      if (line.reportEvents.empty()) return Fail("--report " + value + " needs at least one event file after it");
    } else if (TakeValue(kLocal, argc, argv, &i, &value, &error)) {
      if (!error.empty()) return Fail(error);
      if (!IsAddressText(value)) return Fail("--local " + value + ": not an IPv4 or IPv6 address");
      const std::string asCaptured = AddressTextOf(value);
      if (!LongEnoughForTheLocalTest(asCaptured.c_str()))
        return Fail("--local " + value + ": too short to tell the player's machine from others (the local " +
                    "address test leaves out an address's last 3 characters; " + asCaptured + " has " +
                    std::to_string(asCaptured.size()) + ", at least " + std::to_string(kLocalAddressMinLength) +
                    " are needed)");
      if (line.localAddresses.size() == kLocalIPMax)
        return Fail("--local given more than " + std::to_string(kLocalIPMax) + " times; the list of local " +
                    "addresses holds " + std::to_string(kLocalIPMax));
      line.localAddresses.push_back(value);
    } else {
      return Fail(std::string("unknown option ") + arg);
    }
  }

  const bool reading = !line.captureFile.empty();
  const bool naming = !line.interfaceName.empty();
  if (listAdapters && (reading || naming || line.hasAdapterArgument))
    return Fail("-D lists the adapters; it takes no adapter and no file");
  if (reading && naming) return Fail("-r reads a file; it cannot be combined with -i");
  if (line.hasAdapterArgument && (reading || naming))
    return Fail("an adapter number cannot be combined with -i or -r");
  if (!line.localAddresses.empty() && !reading) return Fail("--local applies to a capture file read with -r");
  // Inferring the local addresses takes a first pass over the file; standard input has only one.
  if (!line.jsonEvents.empty() && listAdapters) return Fail("-D lists the adapters; it writes no events");
  if (line.captureFile == "-" && line.localAddresses.empty())
    return Fail("-r - (standard input) needs the local addresses given with --local");

  const bool reporting = !line.reportPage.empty();
  if (reporting && (listAdapters || reading || naming || line.hasAdapterArgument || !line.jsonEvents.empty() ||
                    !line.htmlReport.empty() || line.summary))
    return Fail("--report makes a page from event files; it takes no other option");
  if (listAdapters && (!line.htmlReport.empty() || line.summary))
    return Fail("-D lists the adapters; it reports no match");

  if (reporting)
    line.action = ProgramAction::kReport;
  else if (listAdapters)
    line.action = ProgramAction::kListAdapters;
  else if (reading)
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
          "      --local ADDR      with -r: an address of the player's machine (repeatable); without it\n"
          "                        the addresses are inferred from the capture\n"
          "  -Z, --relinquish-privileges USER\n"
          "                        started as root: run as USER once the capture is open (without -Z:\n"
          "                        the user who started sudo; -Z root stays root)\n"
          "      --json FILE       append every report to FILE as one JSON object per line (the fields\n"
          "                        are described in docs/events.md); - writes them to standard output\n"
          "                        and the console text to standard error\n"
          "      --html FILE       keep a match report in FILE: one page of charts and tables that opens\n"
          "                        in any browser (live: rewritten at every match end; with -r: at the end)\n"
          "      --summary         after each \"Match ends\" a line with the match's duration, latency\n"
          "                        figures, jitter, loss and a sparkline of its latency\n"
          "      --report OUT.html EVENTS.jsonl...\n"
          "                        write the match report of event files made with --json to OUT.html\n"
          "                        and exit (the last option: every argument after OUT.html is a file)\n"
          "  -h, --help            show this text and exit\n"
          "      --version         show the version (build date) and exit\n"
          "\n"
          "Options come before the adapter number. \"noscan\" in the program's file name turns the\n"
          "server port scan off. Exit status: 0 done, 1 capture library failure, 2 bad command line or\n"
          "file, 255 start-up failure.\n";
  return text;
}

}  // namespace vantor
