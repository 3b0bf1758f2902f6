// The live page's files, carried by the program (made at build time from serve/page/): nothing is read
// from a disk or fetched from anywhere, so the page works without internet.
#pragma once

namespace vantor {

extern const char kLivePageHtml[];    // serve/page/live.html: the page at /
extern const char kOverlayHtml[];     // serve/page/overlay.html: /overlay, for a streaming program
extern const char kLivePageScript[];  // serve/page/live.js: /app.js, both pages' script
extern const char kLivePageStyle[];   // serve/page/live.css: after the shared style at /style.css
extern const char kPageIcon[];        // serve/page/icon.svg: /icon.svg, the pages' icon

}  // namespace vantor
