// Finding and running the location tools, and cleaning the line each prints.
#include "location/lookup_tool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "location/data_freshness.h"
#include "location/location_data_folder.h"
#include "platform/shared_values.h"
#include "platform/executable_folder.h"
#include "platform/run_tool.h"
#include "platform/safe_text.h"

namespace vantor {
namespace {

// Empty means the folder beside the executable. A test may set it while a capture thread reads it.
SharedText<platform::kPathTextSize> toolFolderOverride;

// The tools' own notice about old data goes nowhere (their standard error is /dev/null here), and they
// run for every opponent: the monitor says it once itself, at its first answer.
std::once_flag staleDataNoticeOnce;

}  // namespace

void SetLookupToolFolder(const char* folder) { toolFolderOverride.Set(folder != nullptr ? folder : ""); }

char* LookupToolFolder(char* out, size_t outSize) {
  if (outSize == 0) return out;
  if (toolFolderOverride.CopyTo(out, outSize) > 0) return out;
  // A cut folder name would name some other folder: better none at all; no executable, no folder.
  const size_t length = std::strlen(platform::ExecutableFolder(out, outSize));
  constexpr char kToolFolderName[] = "iparea";
  if (length == 0 || length + sizeof kToolFolderName > outSize) {
    out[0] = '\0';
    return out;
  }
  std::memcpy(out + length, kToolFolderName, sizeof kToolFolderName);
  return out;
}

void CleanToolLine(char* line, char* out, size_t outSize) {
  if (outSize == 0) return;
  line[std::strcspn(line, "\n")] = '\0';
  if (std::strstr(line, "iparea") != nullptr) {
    out[0] = '\0';
    return;
  }
  char* kept = line;
  for (const char* c = line; *c != '\0'; ++c) {
    if (*c != '"' && *c != ',') *kept++ = *c;
  }
  *kept = '\0';
  // The tab stays as it always has; any other control or direction mark would steer the console.
  platform::CopySafeText(out, outSize, std::string_view(line, static_cast<size_t>(kept - line)), platform::kKeepTab);
}

char* RunLookupTool(const char* folder, const char* tool, const char* address, char* out, size_t outSize) {
  if (outSize == 0) return out;
  const size_t size = std::min(outSize, kLookupTextSize);
  char line[kLookupTextSize];
  platform::RunToolFirstLine(folder, tool, address, line, size, kLookupToolLimitMs);
  CleanToolLine(line, out, size);
  // Only an answer comes from the data: private and unknown addresses say nothing about its age.
  if (out[0] != '\0') {
    std::call_once(staleDataNoticeOnce, [folder] {
      PrintStaleDataNotice(LocationDataFolder(folder != nullptr ? folder : ""), kCityDataSet, stderr);
    });
  }
  return out;
}

}  // namespace vantor
