// Writes the finished match's line to matchlog.csv, the whole line in one write.
#include "match/match_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/console_out.h"
#include "match/match_session.h"
#include "platform/append_file.h"

namespace vantor {
namespace {

bool NeedsQuoting(const char* text) { return std::strpbrk(text, ",\"\r\n") != nullptr; }

const char* ModeName(int mode) {
  if (mode < 0 || mode >= static_cast<int>(sizeof kMatchModeNames / sizeof kMatchModeNames[0]))
    return kMatchModeNames[kModeNone];
  return kMatchModeNames[mode];
}

void ReportFailure(const char* what, const char* why) {
  console::PrintErr("\nUnable to %s the match log %s: %s\n", what, kMatchLogFile, why);
}

void ReportFailure(const char* what, int error) { ReportFailure(what, std::strerror(error)); }

}  // namespace

void AppendCsvField(TextBuilder& out, const char* text) {
  if (!NeedsQuoting(text)) {
    out.Append("%s", text);
    return;
  }
  out.AppendChar('"');
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '"') out.AppendChar('"');
    out.AppendChar(*c);
  }
  out.AppendChar('"');
}

void BuildMatchLogLine(TextBuilder& out, const char* timeText) {
  char name[kOppNameSize];
  char area[kAreaNameSize];
  char ip[kOppIPSize];
  g_OppName.CopyTo(name, sizeof name);
  g_sAreaName.CopyTo(area, sizeof area);
  g_OppIP.CopyTo(ip, sizeof ip);

  AppendCsvField(out, timeText);
  out.AppendChar(',');
  AppendCsvField(out, ModeName(g_nMatchMode));
  out.AppendChar(',');
  AppendCsvField(out, name);
  out.Append(",%d,", g_OppRating.load());
  AppendCsvField(out, area);
  out.AppendChar(',');
  AppendCsvField(out, ip);
  // The bar text is the bar count itself, which its writers keep between 1 and 5.
  out.Append(",%d,%d,%d bar,%d ms,Home_or_Away,%d matches,team_name,", g_nMatchGoal.load(), g_nMatchConcede.load(),
             g_OppSignal.load(), g_PrevLatence.load(), g_nHoldingMatch.load());
  // Buckets 0 to 7 one by one (under 400 ms), then 400 to 549 ms together.
  for (int bucket = 0; bucket < 8; ++bucket) out.Append("%d ", g_ServerStatus[bucket].load());
  out.Append("%d", g_ServerStatus[8].load() + g_ServerStatus[9].load() + g_ServerStatus[10].load());
}

bool AppendMatchLog(const char* timeText) {
  bool created = false;
  const char* why = nullptr;
  const int fd = platform::OpenForAppending(kMatchLogFile, &created, &why);
  if (fd < 0) {
    ReportFailure("open", why);
    return false;
  }
  char buffer[kMatchLogLineSize];
  TextBuilder text(buffer, sizeof buffer);
  if (created) text.Append("%s\n", kMatchLogHeader);
  BuildMatchLogLine(text, timeText);
  text.AppendChar('\n');

  struct stat before {};
  const bool sized = fstat(fd, &before) == 0;
  bool written = !text.Cut() && platform::WriteAll(fd, buffer, text.Length());
  const int error = text.Cut() ? EOVERFLOW : errno;
  if (!written) {
    // Take back whatever part reached the file, so it never holds half a line (or a header alone).
    if (created)
      unlink(kMatchLogFile);
    else if (sized && ftruncate(fd, before.st_size) != 0)
      ReportFailure("repair", errno);
  }
  if (close(fd) != 0 && written) {
    ReportFailure("write", errno);
    return false;
  }
  if (!written) ReportFailure("write", error);
  return written;
}

}  // namespace vantor
