// Fuzz target: the bytes of an event file, read as --report reads it and drawn into the report page.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "presentation/event_reader.h"
#include "presentation/html_report.h"
#include "presentation/html_text.h"
#include "presentation/match_gatherer.h"
#include "quiet_process.h"

namespace {

// Every tag the page is built of. Text from an event file is escaped, so a '<' that starts any other
// name (or none) came from the file.
constexpr std::string_view kPageTags[] = {
    "!DOCTYPE", "html",   "head",   "meta", "title", "style",    "body",    "h1",     "h2",         "h3",
    "p",        "table",  "tr",     "th",   "td",    "a",        "section", "figure", "figcaption", "svg",
    "defs",     "marker", "circle", "rect", "text",  "polyline", "path",    "span",
};

bool IsPageTagAt(std::string_view page, size_t at) {
  std::string_view rest = page.substr(at + 1);
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  for (const std::string_view tag : kPageTags) {
    if (rest.substr(0, tag.size()) != tag || rest.size() == tag.size()) continue;
    const char after = rest[tag.size()];
    if (after == ' ' || after == '>' || after == '/') return true;
  }
  return false;
}

void Fail(const char* what, std::string_view page, size_t at) {
  const size_t from = at > 80 ? at - 80 : 0;
  const std::string around(page.substr(from, 160));
  std::fprintf(stderr, "fuzz_event_file: %s at byte %zu: ...%s...\n", what, at, around.c_str());
  std::abort();
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

size_t CountOf(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// What must hold for any input: a whole page, only the page's own tags, and valid UTF-8 without control
// bytes but the page's own newlines. Escaping the page again turns each invalid byte and each control
// byte into one more U+FFFD, so the count shows any the page holds.
void CheckPage(const std::string& page) {
  constexpr std::string_view kStart = "<!DOCTYPE html>\n";
  constexpr std::string_view kEnd = "</body></html>\n";
  if (page.compare(0, kStart.size(), kStart) != 0) Fail("the page does not start as a page", page, 0);
  if (page.size() < kEnd.size() || page.compare(page.size() - kEnd.size(), kEnd.size(), kEnd) != 0)
    Fail("the page does not end as a page", page, page.size());
  for (size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1))
    if (!IsPageTagAt(page, at)) Fail("a tag that is not the page's own", page, at);
  if (CountOf(vantor::html::Escaped(page), kReplacement) != CountOf(page, kReplacement) + CountOf(page, "\n"))
    Fail("bytes that are not UTF-8, or control bytes", page, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (vantor::fuzz::SetUpQuietProcess(), true);
  (void)ready;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  vantor::MatchGatherer gatherer;
  vantor::EventFileReading reading;
  std::string error;
  if (!vantor::ReadEvents(in, gatherer, &reading, &error)) std::abort();
  gatherer.CloseOpenMatch();
  // Odd sizes draw the Chinese page, even ones the English.
  CheckPage(vantor::RenderHtmlReport(gatherer.Finished(), size % 2 == 1));
  return 0;
}
