// IPv4Text, SocketAddressText and the strict text-to-bytes parsers.
#include "net/address_text.h"

#include "platform/network_headers.h"

#include <cstdio>
#include <cstring>

#include "net/address.h"
#include "platform/console_out.h"

namespace vantor {
namespace {

constexpr int kRingSize = 12;
char addressTextRing[kRingSize][16];
int16_t nextRingSlot = 0;
char socketAddressText[128];
constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

char* IPv4Text(uint32_t address) {
  nextRingSlot = static_cast<int16_t>(nextRingSlot == kRingSize - 1 ? 0 : nextRingSlot + 1);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
  std::snprintf(addressTextRing[nextRingSlot], sizeof addressTextRing[nextRingSlot], "%d.%d.%d.%d", bytes[0], bytes[1],
                bytes[2], bytes[3]);
  return addressTextRing[nextRingSlot];
}

char* SocketAddressText(const sockaddr* address) {
  std::memset(socketAddressText, 0, sizeof socketAddressText);
  socklen_t length = address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  int rc = getnameinfo(address, length, socketAddressText, sizeof socketAddressText, nullptr, 0, NI_NUMERICHOST);
  if (rc != 0) {
    console::PrintErr("getnameinfo: %s\n", gai_strerror(rc));
    return const_cast<char*>("ERROR!");
  }
  return socketAddressText;
}

std::string AddressTextOf(const std::string& text) {
  const Address address = Address::FromText(text.c_str());
  return address.IsNone() ? text : address.Text().c_str();
}

int ParseAddressText(int family, const char* text, unsigned char* dst) {
  if (family == kFamilyIPv4) return ParseIPv4Text(text, dst);
  if (family == kFamilyIPv6) return ParseIPv6Text(text, dst);
  return -1;
}

int ParseIPv4Text(const char* text, unsigned char* dst) {
  unsigned char work[4];
  unsigned char* current = work;
  int octets = 0;
  bool sawDigit = false;
  *current = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    char ch = *p;
    if (ch >= '0' && ch <= '9') {
      unsigned value = *current * 10u + static_cast<unsigned>(ch - '0');
      if (sawDigit && *current == 0) return 0;
      if (value > 255) return 0;
      *current = static_cast<unsigned char>(value);
      if (!sawDigit) {
        if (++octets > 4) return 0;
        sawDigit = true;
      }
    } else if (ch == '.' && sawDigit) {
      if (octets == 4) return 0;
      *++current = 0;
      sawDigit = false;
    } else {
      return 0;
    }
  }
  if (octets < 4) return 0;
  std::memcpy(dst, work, 4);
  return 1;
}

int ParseIPv6Text(const char* text, unsigned char* dst) {
  unsigned char work[16] = {};
  unsigned char* position = work;
  unsigned char* const end = work + sizeof work;
  unsigned char* gap = nullptr;
  const char* p = text;
  if (*p == ':' && *++p != ':') return 0;
  const char* token = p;
  bool sawDigit = false;
  unsigned value = 0;
  while (*p != '\0') {
    char ch = *p++;
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (const char* digit = std::strchr(kHexDigits, ch); digit != nullptr && ch != '\0') {
      value = (value << 4) | static_cast<unsigned>(digit - kHexDigits);
      if (value > 0xffff) return 0;
      sawDigit = true;
      continue;
    }
    if (ch == ':') {
      token = p;
      if (!sawDigit) {
        if (gap != nullptr) return 0;
        gap = position;
        continue;
      }
      if (*p == '\0') return 0;
      if (position + 2 > end) return 0;
      *position++ = static_cast<unsigned char>((value >> 8) & 0xff);
      *position++ = static_cast<unsigned char>(value & 0xff);
      sawDigit = false;
      value = 0;
      continue;
    }
    if (ch == '.' && position + 4 <= end && ParseIPv4Text(token, position) > 0) {
      position += 4;
      sawDigit = false;
      break;
    }
    return 0;
  }
  if (sawDigit) {
    if (position + 2 > end) return 0;
    *position++ = static_cast<unsigned char>((value >> 8) & 0xff);
    *position++ = static_cast<unsigned char>(value & 0xff);
  }
  if (gap != nullptr) {
    if (position == end) return 0;
    const long moved = position - gap;
    for (long i = 1; i <= moved; ++i) {
      end[-i] = gap[moved - i];
      gap[moved - i] = 0;
    }
    position = end;
  }
  if (position != end) return 0;
  std::memcpy(dst, work, 16);
  return 1;
}

}  // namespace vantor
