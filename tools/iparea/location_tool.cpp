// Command line and output of the location tools.
#include "location_tool.h"

#include <limits.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "country_names.h"
#include "platform/executable_folder.h"

namespace vantor::iparea {
namespace {

constexpr char kVersion[] = "1.0";

const char* ToolName(const char* argv0) {
  const char* slash = std::strrchr(argv0, '/');
  return slash != nullptr ? slash + 1 : argv0;
}

// The data lives beside the tool; the working directory (the monitor starts tools in their own
// folder) is the fallback when the executable cannot be found.
std::string DataFolder() {
  char folder[PATH_MAX];
  platform::ExecutableFolder(folder, sizeof folder);
  return folder[0] != '\0' ? folder : "./";
}

void PrintVersion(const char* tool, const std::string& folder) {
  std::printf("%s %s: place names for addresses, for VantorOpponent\n", tool, kVersion);
  std::printf("IP Geolocation by DB-IP (https://db-ip.com), CC BY 4.0\n");
  std::printf("Chinese place names and older places: GeoLite2 data created by MaxMind, available from "
              "https://www.maxmind.com\n");
  for (const char* file : {kCurrentIpv4File, kCurrentIpv6File, kNamesFile}) {
    std::printf("%s\n", DescribeDataFile(folder, file).c_str());
  }
}

void PrintUsage(std::FILE* to, const char* tool) {
  std::fprintf(to, "usage: %s ADDRESS   (an IPv4 or IPv6 address)\n       %s --version\n", tool, tool);
}

// The monitor takes the first line only: a control character in a name must not cut or colour it.
void PrintLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  std::printf("%s\n", text.c_str());
}

}  // namespace

int RunLocationTool(int argc, char** argv, PlaceLanguage language) {
  const char* tool = ToolName(argc > 0 && argv[0] != nullptr ? argv[0] : "iparea");
  if (argc != 2) {
    PrintUsage(stderr, tool);
    return 2;
  }
  const std::string folder = DataFolder();
  if (std::strcmp(argv[1], "--version") == 0) {
    PrintVersion(tool, folder);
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

  const std::optional<CurrentPlace> current = FindCurrentPlace(folder, *address);
  // English needs the older data only where the current data has no row or an unknown country code.
  const bool needsNames = language == PlaceLanguage::kSimplifiedChinese || !current ||
                          EnglishCountryName(current->countryCode.c_str()) == nullptr;
  const std::optional<NamedPlace> older = needsNames ? FindNamedPlace(folder, *address) : std::nullopt;
  const std::string text = PlaceText(language, current, older);
  if (text.empty()) return 1;
  PrintLine(text);
  return 0;
}

}  // namespace vantor::iparea
