// The look the match report and the live page share: type, colours (light and dark), tables, the
// console's latency bands. The text of page_style.css, carried by the program.
#pragma once

namespace vantor {

extern const char kPageStyle[];

}  // namespace vantor
