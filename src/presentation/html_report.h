// The match report: one self-contained HTML page (inline SVG and CSS, nothing fetched) of gathered matches.
#pragma once

#include <cstdint>
#include <string>

#include "presentation/match_gatherer.h"

namespace vantor {

// The page for the matches, earliest start first, in English or Chinese; leftOut earlier matches that the
// gathering no longer holds (kGatheredMatchesMax) are said to be left out.
std::string RenderHtmlReport(const GatheredMatches& matches, bool chinese, uint64_t leftOut = 0);

// Renders the page and puts it at path in one step (a reader never sees half of it); false with the
// reason in *error. Anything at path other than a regular file is left alone.
bool WriteHtmlReport(const std::string& path, const GatheredMatches& matches, bool chinese, std::string* error,
                     uint64_t leftOut = 0);

}  // namespace vantor
