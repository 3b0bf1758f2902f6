// An address's bytes and its text.
#include "net/address.h"

#include <array>
#include <cstring>

#include "net/address_text.h"

namespace vantor {
namespace {

// Each byte's decimal digits and a dot, so that an address is four copies instead of divisions.
struct OctetText {
  char text[4];    // digits, then '.', padded with '.'
  uint8_t digits;
};

constexpr std::array<OctetText, 256> MakeOctetTexts() {
  std::array<OctetText, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    OctetText& entry = table[v];
    uint8_t n = 0;
    if (v >= 100) entry.text[n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) entry.text[n++] = static_cast<char>('0' + v / 10 % 10);
    entry.text[n++] = static_cast<char>('0' + v % 10);
    for (uint8_t i = n; i < 4; ++i) entry.text[i] = '.';
    entry.digits = static_cast<uint8_t>(n);
  }
  return table;
}

constexpr std::array<OctetText, 256> kOctetTexts = MakeOctetTexts();

// Dotted decimal without leading zeros, written straight into the buffer; returns the end of the text.
char* FormatIPv4(const uint8_t* bytes, char* out) {
  for (int i = 0; i < 4; ++i) {
    const OctetText& octet = kOctetTexts[bytes[i]];
    std::memcpy(out, octet.text, sizeof octet.text);
    out += octet.digits + 1;
  }
  out[-1] = '\0';
  return out - 1;
}

// The text the name service gives an address without a scope, written without its set-up and per-group
// printf. The form is the C
// library's: lowercase groups without leading zeros, the first longest run of two or more zero groups
// as "::", and the last four bytes in dotted decimal after 96 zero bits (but not ::1 or ::), after
// ::ffff:0:0/96 and after 80 zero bits then ffff.
char* FormatIPv6(const uint8_t* bytes, char* out) {
  constexpr char kHex[] = "0123456789abcdef";
  uint16_t groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  int bestStart = -1;
  int bestLength = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && groups[end] == 0) ++end;
    if (end - i > bestLength) {
      bestStart = i;
      bestLength = end - i;
    }
    i = end;
  }
  if (bestLength < 2) bestStart = -1;
  for (int i = 0; i < 8; ++i) {
    if (bestStart >= 0 && i >= bestStart && i < bestStart + bestLength) {
      if (i == bestStart) *out++ = ':';
      continue;
    }
    if (i != 0) *out++ = ':';
    if (i == 6 && bestStart == 0 &&
        (bestLength == 6 || (bestLength == 7 && groups[7] != 0x0001) || (bestLength == 5 && groups[5] == 0xffff))) {
      return FormatIPv4(bytes + 12, out);
    }
    const unsigned group = groups[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (group >> shift) & 0xf;
      if (digit == 0 && !started && shift != 0) continue;
      started = true;
      *out++ = kHex[digit];
    }
  }
  if (bestStart >= 0 && bestStart + bestLength == 8) *out++ = ':';
  *out = '\0';
  return out;
}

}  // namespace

Address Address::FromText(const char* text) {
  uint8_t bytes[16];
  if (text == nullptr) return {};
  if (ParseIPv4Text(text, bytes) == 1) return IPv4(bytes);
  if (ParseIPv6Text(text, bytes) == 1) return IPv6(bytes);
  return {};
}

size_t WriteAddressText(const Address& address, char* out) {
  switch (address.family()) {
    case Address::Family::kIPv4: return static_cast<size_t>(FormatIPv4(address.bytes(), out) - out);
    case Address::Family::kIPv6: return static_cast<size_t>(FormatIPv6(address.bytes(), out) - out);
    case Address::Family::kNone: break;
  }
  out[0] = '\0';
  return 0;
}

bool HasLongMatchSenderText(const Address& sender) {
  // Every IPv4 text is short enough; only an IPv6 sender's text is made and measured.
  return sender.IsIPv6() && sender.Text().length > kLongestMatchSenderText;
}

AddressText Address::Text() const {
  AddressText text;
  text.length = WriteAddressText(*this, text.text);
  return text;
}

}  // namespace vantor
