// Conversions between addresses in byte form and the address texts the monitor works with.
#pragma once

#include "platform/network_headers.h"

#include <cstdint>
#include <string>

namespace vantor {

// Family codes of the socket interface.
inline constexpr int kFamilyIPv4 = AF_INET;
inline constexpr int kFamilyIPv6 = AF_INET6;

// Dotted-decimal text of an IPv4 address held in network order. The text lives in a ring of 12
// buffers: it stays intact until 12 further calls. Not for simultaneous use by several threads.
char* IPv4Text(uint32_t address);

// Numeric text of a socket address of either family, or "ERROR!" (the service's error goes to
// standard error). The text stays intact until the next call.
char* SocketAddressText(const sockaddr* address);

// An address typed in any numeric form, written as the decoder writes a sender or receiver, so that the
// local test compares like with like; a text that is no address comes back as it is.
std::string AddressTextOf(const std::string& text);

// Text to bytes: 1 when converted (dst gets 4 or 16 bytes), 0 when the text is malformed (dst left
// unchanged), -1 for a family other than IPv4 and IPv6. Safe from any thread.
int ParseAddressText(int family, const char* text, unsigned char* dst);
int ParseIPv4Text(const char* text, unsigned char* dst);
int ParseIPv6Text(const char* text, unsigned char* dst);

}  // namespace vantor
