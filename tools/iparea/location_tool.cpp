// Command line and output of the lookup tools.
#include "location_tool.h"

#include <limits.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "location/data_freshness.h"
#include "location/location_data_folder.h"
#include "platform/executable_folder.h"
#include "platform/safe_text.h"

namespace vantor::iparea {
namespace {

constexpr char kVersion[] = "1.1";

// The line a tool prints for an address, from the data in folder; empty when it knows nothing.
using AnswerLine = std::function<std::string(const std::string& folder, const LookupAddress& address)>;

const char* ToolName(const char* argv0) {
  const char* slash = std::strrchr(argv0, '/');
  return slash != nullptr ? slash + 1 : argv0;
}

// The machine's data folder, or data beside the tool; the working directory (the monitor starts
// tools in their own folder) stands in for the tool's folder when the executable cannot be found.
std::string DataFolder() {
  char folder[PATH_MAX];
  platform::ExecutableFolder(folder, sizeof folder);
  return LocationDataFolder(folder[0] != '\0' ? folder : "./");
}

void PrintVersion(const char* tool, const std::string& folder) {
  std::printf("%s %s: place names and network operators for addresses, for VantorOpponent\n", tool, kVersion);
  std::printf("IP Geolocation by DB-IP (https://db-ip.com), CC BY 4.0\n");
  std::printf("Network operators: RouteViews (https://www.routeviews.org), NRO (https://www.nro.net) and DB-IP "
              "(https://db-ip.com), CC BY 4.0, merged by ip-location-db\n");
  std::printf("Country and region names: Debian iso-codes\n");
  std::printf("Data folder: %s\n", folder.c_str());
  std::ifstream record(folder + kDataSourcesFile);
  for (std::string line; std::getline(record, line);) std::printf("%s\n", line.c_str());
  for (const char* file : {kCityIpv4File, kCityIpv6File, kOperatorIpv4File, kOperatorIpv6File}) {
    std::printf("%s\n", DescribeDataFile(folder, file).c_str());
  }
}

void PrintUsage(std::FILE* to, const char* tool) {
  std::fprintf(to, "usage: %s ADDRESS   (an IPv4 or IPv6 address)\n       %s --version\n", tool, tool);
}

// The monitor takes the first line only: a control character in a name must not cut or colour it, nor
// a C1 control or a direction mark steer the terminal or turn the line around (those become U+FFFD).
void PrintLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  std::printf("%s\n", platform::SafeText(text).c_str());
}

std::string OperatorLine(const std::string& folder, const LookupAddress& address) {
  const std::optional<NetworkOperator> found = FindNetworkOperator(folder, address);
  if (!found) return {};
  std::string line = "AS" + std::to_string(found->number);
  if (!found->organisation.empty()) line += " " + found->organisation;
  return line;
}

// dataSet names the data the answer reads, for the notice about old data.
int RunTool(int argc, char** argv, const char* dataSet, const AnswerLine& answer) {
  const char* tool = ToolName(argc > 0 && argv[0] != nullptr ? argv[0] : "iparea");
  if (argc != 2) {
    PrintUsage(stderr, tool);
    return 2;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    PrintVersion(tool, DataFolder());
    return 0;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage(stdout, tool);
    return 0;
  }
  const std::optional<LookupAddress> address = ReadLookupAddress(argv[1]);
  if (!address) {
    PrintUsage(stderr, tool);
    return 2;
  }
  if (HasNoPlace(*address)) return 1;
  const std::string folder = DataFolder();
  PrintStaleDataNotice(folder, dataSet, stderr);
  const std::string text = answer(folder, *address);
  if (text.empty()) return 1;
  PrintLine(text);
  return 0;
}

}  // namespace

int RunPlaceTool(int argc, char** argv, PlaceLanguage language) {
  return RunTool(argc, argv, kCityDataSet, [language](const std::string& folder, const LookupAddress& address) {
    return PlaceText(language, FindCurrentPlace(folder, address));
  });
}

int RunOperatorTool(int argc, char** argv) {
  return RunTool(argc, argv, kOperatorDataSet, OperatorLine);
}

}  // namespace vantor::iparea
