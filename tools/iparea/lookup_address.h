// Reading the address a location tool is asked about, and telling which addresses have no place.
#pragma once

#include "platform/network_headers.h"

#include <optional>

namespace vantor::iparea {

// An address in the form the location databases are searched with.
struct LookupAddress {
  bool isIpv4 = true;
  in_addr ipv4{};
  in6_addr ipv6{};
};

// Reads a numeric IPv4 or IPv6 text (never a host name: no name service is asked). An IPv4 address
// written as an IPv4-mapped IPv6 text ("::ffff:203.0.113.5") comes back as IPv4. Nothing for any
// other text, zone suffixes included.
std::optional<LookupAddress> ReadLookupAddress(const char* text);

// True for addresses that name no place on the Internet: private, shared (carrier NAT), loopback,
// link-local, unspecified, benchmark, multicast, reserved and broadcast ranges.
bool HasNoPlace(const LookupAddress& address);

}  // namespace vantor::iparea
