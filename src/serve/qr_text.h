// A QR code drawn with text characters, so that a phone's camera takes the page's URL off the screen.
#pragma once

#include <string>

namespace vantor {

// The code of text in lines of block characters, two rows of modules to a line, light modules drawn
// (as `qrencode -t UTF8` does, for a dark terminal) with a light border; empty when it cannot be made.
std::string QrCodeText(const std::string& text);

}  // namespace vantor
