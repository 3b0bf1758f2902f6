// Address reading and the ranges that never have a place.
#include "lookup_address.h"

#include "platform/network_headers.h"

#include <cstdint>
#include <cstring>

namespace vantor::iparea {
namespace {

struct Ipv4Range {
  uint32_t network;
  int prefixLength;
};

// Not globally reachable. The documentation ranges are left to the data: the real data has no rows
// for them, and test databases use them.
constexpr Ipv4Range kIpv4WithoutPlace[] = {
    {0x00000000, 8},   // "this network"
    {0x0A000000, 8},   // private
    {0x64400000, 10},  // shared address space (carrier-grade NAT)
    {0x7F000000, 8},   // loopback
    {0xA9FE0000, 16},  // link-local
    {0xAC100000, 12},  // private
    {0xC0000000, 24},  // protocol assignments
    {0xC0A80000, 16},  // private
    {0xC6120000, 15},  // benchmarking
    {0xE0000000, 4},   // multicast
    {0xF0000000, 4},   // reserved, broadcast included
};

bool InRange(uint32_t address, const Ipv4Range& range) {
  const uint32_t mask = ~uint32_t{0} << (32 - range.prefixLength);
  return (address & mask) == range.network;
}

}  // namespace

std::optional<LookupAddress> ReadLookupAddress(const char* text) {
  if (text == nullptr) return std::nullopt;
  LookupAddress address;
  if (inet_pton(AF_INET, text, &address.ipv4) == 1) return address;
  if (inet_pton(AF_INET6, text, &address.ipv6) != 1) return std::nullopt;
  address.isIpv4 = false;
  if (IN6_IS_ADDR_V4MAPPED(&address.ipv6)) {
    address.isIpv4 = true;
    std::memcpy(&address.ipv4, &address.ipv6.s6_addr[12], sizeof address.ipv4);
  }
  return address;
}

bool HasNoPlace(const LookupAddress& address) {
  if (address.isIpv4) {
    const uint32_t host = ntohl(address.ipv4.s_addr);
    for (const Ipv4Range& range : kIpv4WithoutPlace) {
      if (InRange(host, range)) return true;
    }
    return false;
  }
  const in6_addr& a = address.ipv6;
  const uint8_t first = a.s6_addr[0];
  const uint8_t second = a.s6_addr[1];
  return IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_LOOPBACK(&a) ||
         (first & 0xFE) == 0xFC ||                   // unique local, fc00::/7
         (first == 0xFE && (second & 0x80) == 0x80)  // link-local fe80::/10 and old site-local fec0::/10
         || first == 0xFF;                           // multicast
}

}  // namespace vantor::iparea
