// Fuzz target: the bytes of an event file, read as --report reads it and drawn into the report page.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "presentation/event_reader.h"
#include "presentation/html_report.h"
#include "presentation/match_gatherer.h"
#include "quiet_process.h"

namespace {

// The checks below run on every page; kept out of the coverage the fuzzer steers by, and free of memcmp
// (which libFuzzer watches), they neither slow it down nor draw it towards the checker's own branches.
#define VANTOR_CHECKER __attribute__((no_sanitize("coverage")))

// Every tag the page is built of. Text from an event file is escaped, so a '<' that starts any other
// name (or none) came from the file.
constexpr std::string_view kPageTags[] = {
    "!DOCTYPE", "html",   "head",   "meta", "title", "style",    "body",    "h1",     "h2",         "h3",
    "p",        "table",  "tr",     "th",   "td",    "a",        "section", "figure", "figcaption", "svg",
    "defs",     "marker", "circle", "rect", "text",  "polyline", "path",    "span",    "div",
};

VANTOR_CHECKER bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

VANTOR_CHECKER bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!';
}

// The '<' at page[at] opens or closes one of the page's own tags: its name, then a space, '>' or "/>".
VANTOR_CHECKER bool IsPageTagAt(std::string_view page, size_t at) {
  size_t from = at + 1;
  if (from < page.size() && page[from] == '/') ++from;
  size_t to = from;
  while (to < page.size() && IsNameByte(page[to])) ++to;
  if (to == page.size() || (page[to] != ' ' && page[to] != '>' && page[to] != '/')) return false;
  const std::string_view name = page.substr(from, to - from);
  for (const std::string_view tag : kPageTags)
    if (SameText(name, tag)) return true;
  return false;
}

[[noreturn]] void Fail(const char* what, std::string_view page, size_t at) {
  const size_t from = at > 80 ? at - 80 : 0;
  const std::string around(page.substr(from, 160));
  std::fprintf(stderr, "fuzz_event_file: %s at byte %zu: ...%s...\n", what, at, around.c_str());
  std::abort();
}

VANTOR_CHECKER bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && SameText(text.substr(text.size() - end.size()), end);
}

// Where the text stops being UTF-8 as the C library's converter reads it (a judge of its own, not the
// page's escaping); npos for valid UTF-8 throughout.
VANTOR_CHECKER size_t NotUtf8At(std::string_view text) {
  static const iconv_t kConverter = iconv_open("UTF-8", "UTF-8");
  static std::string converted;
  if (kConverter == reinterpret_cast<iconv_t>(-1)) std::abort();
  converted.resize(text.size());
  iconv(kConverter, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* out = converted.data();
  size_t outLeft = converted.size();
  if (iconv(kConverter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0)
    return std::string_view::npos;
  return static_cast<size_t>(in - text.data());
}

// A control byte other than the page's own newlines and a text's tab.
VANTOR_CHECKER size_t ControlByteAt(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) < 0x20 && text[i] != '\n' && text[i] != '\t') return i;
  return std::string_view::npos;
}

// DEL, a C1 control (U+0080 to U+009F) or a mark that turns or hides the text's direction (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069, U+FEFF), judged by their UTF-8 bytes in a page already
// known to be UTF-8.
VANTOR_CHECKER size_t SteeringCharacterAt(std::string_view text) {
  const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned a = byte(i);
    const unsigned b = byte(i + 1);
    const unsigned c = byte(i + 2);
    if (a == 0x7F || (a == 0xC2 && b >= 0x80 && b <= 0x9F) || (a == 0xD8 && b == 0x9C)) return i;
    if (a == 0xE2 && b == 0x80 && (c == 0x8E || c == 0x8F || (c >= 0xAA && c <= 0xAE))) return i;
    if (a == 0xE2 && b == 0x81 && c >= 0xA6 && c <= 0xA9) return i;
    if (a == 0xEF && b == 0xBB && c == 0xBF) return i;
  }
  return std::string_view::npos;
}

// What must hold for any input: a whole page, only the page's own tags, valid UTF-8 without control bytes,
// C1 controls or direction marks.
VANTOR_CHECKER void CheckPage(std::string_view page) {
  if (!SameText(page.substr(0, 16), "<!DOCTYPE html>\n")) Fail("the page does not start as a page", page, 0);
  if (!EndsWith(page, "</body></html>\n")) Fail("the page does not end as a page", page, page.size());
  for (size_t at = 0; at < page.size(); ++at)
    if (page[at] == '<' && !IsPageTagAt(page, at)) Fail("a tag that is not the page's own", page, at);
  if (const size_t at = ControlByteAt(page); at != std::string_view::npos) Fail("a control byte", page, at);
  if (const size_t at = NotUtf8At(page); at != std::string_view::npos) Fail("bytes that are not UTF-8", page, at);
  if (const size_t at = SteeringCharacterAt(page); at != std::string_view::npos)
    Fail("DEL, a C1 control or a direction mark", page, at);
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
