// The location text of a match: the cloud table's name on Chinese systems, then the tools' lines.
#include "location/location.h"

#include <cstdio>
#include <cstring>

#include "platform/executable_folder.h"
#include "platform/language.h"
#include "platform/safe_text.h"
#include "location/iparea_table.h"
#include "location/location_cache.h"
#include "location/lookup_tool.h"
#include "location/operator_line.h"
#include "net/address.h"
#include "platform/run_tool.h"

namespace vantor {
namespace {

// Copies text into out, cut to fit between characters: a Chinese name never loses half of its last one,
// so the text stays valid UTF-8 for the console and the match log.
void CopyCut(char* out, size_t outSize, const char* text) {
  platform::CopySafeText(out, outSize, text, platform::kKeepTab);
}

// Both tool lines and the slash between them.
constexpr size_t kJoinedTextSize = 2 * kLookupTextSize;

// Runs the tools for address and writes the whole joined text into joined (kJoinedTextSize bytes) and
// the operator into *networkOperator.
void LookUp(const char* folder, bool chinese, const char* address, char* joined, AddressOperator* networkOperator) {
  // Started first and read last: it runs while the location tools run.
  platform::StartedTool operatorTool(folder, kToolOperator, address, kLookupToolLimitMs);
  char first[kLookupTextSize] = "";
  char second[kLookupTextSize] = "";

  if (IsLongAddressText(address)) {
    RunLookupTool(folder, kToolIpv6, address, second, sizeof second);
  } else {
    if (chinese) {
      // Row 0 means the table does not know the address: ask the first tool instead.
      const IpArea entry = LookupBuiltinArea(address);
      if (entry.prefix[0] == '0') {
        RunLookupTool(folder, kToolCorvane, address, first, sizeof first);
      } else {
        std::snprintf(first, sizeof first, "%s。", entry.area);
      }
    }
    RunLookupTool(folder, kToolTallowen, address, second, sizeof second);
  }
  std::snprintf(joined, kJoinedTextSize, "%s/%s", first, second);

  char operatorLine[kLookupTextSize];
  operatorTool.FirstLine(operatorLine, sizeof operatorLine);
  ReadOperatorLine(operatorLine, networkOperator);
}

}  // namespace

char* LookUpLocation(char* out, size_t outSize, const char* address) {
  AddressOperator unused;
  return LookUpLocationAndOperator(out, outSize, address, &unused);
}

char* LookUpLocationAndOperator(char* out, size_t outSize, const char* address, AddressOperator* networkOperator) {
  return FindLocationAndOperator(out, outSize, address, networkOperator, true);
}

char* FindLocationAndOperator(char* out, size_t outSize, const char* address, AddressOperator* networkOperator,
                              bool runTools) {
  *networkOperator = AddressOperator{};
  if (outSize == 0) return out;
  if (address == nullptr) address = "";
  const bool chinese = platform::LocaleIsSimplifiedChinese();
  char folder[platform::kPathTextSize];
  LookupToolFolder(folder, sizeof folder);

  // Each announcement asks, and a flood of forged datagrams announces hundreds of matches for one
  // address: the tools run once per address and language.
  char joined[kJoinedTextSize];
  LocationCache& recent = RecentLocations();
  if (!recent.Find(folder, chinese, address, joined, sizeof joined, networkOperator)) {
    if (runTools) {
      LookUp(folder, chinese, address, joined, networkOperator);
      recent.Keep(folder, chinese, address, joined, networkOperator);
    } else {
      // What silent tools give; not kept, so that a later lookup still runs them.
      std::snprintf(joined, sizeof joined, "/");
    }
  }
  CopyCut(out, outSize, joined);
  return out;
}

}  // namespace vantor
