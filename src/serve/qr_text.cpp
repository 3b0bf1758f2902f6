// Draws libqrencode's modules as half-block characters.
#include "serve/qr_text.h"

#include <qrencode.h>

#include <memory>

namespace vantor {
namespace {

constexpr int kBorder = 2;  // light modules around the code: enough for a phone's camera, small on screen

struct FreeCode {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

std::string QrCodeText(const std::string& text) {
  const std::unique_ptr<QRcode, FreeCode> code(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
  if (!code) return "";
  const int width = code->width;
  // Light outside the code and where the module's lowest bit is clear.
  auto light = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= width) return true;
    return (code->data[y * width + x] & 1) == 0;
  };
  std::string out;
  for (int y = -kBorder; y < width + kBorder; y += 2) {
    for (int x = -kBorder; x < width + kBorder; ++x) {
      const bool top = light(x, y);
      const bool bottom = light(x, y + 1);
      if (top && bottom)
        out += "\xE2\x96\x88";  // █
      else if (top)
        out += "\xE2\x96\x80";  // ▀
      else if (bottom)
        out += "\xE2\x96\x84";  // ▄
      else
        out += ' ';
    }
    out += '\n';
  }
  return out;
}

}  // namespace vantor
