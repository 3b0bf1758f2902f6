// The capture filter's text, the same for an adapter and for a capture file.
#include "capture/capture_filter.h"

#include <cstdio>
#include <string>
#include <utility>

#include "capture/capture.h"
#include "net/ethernet_type.h"
#include "net/ip_header.h"

namespace vantor {
namespace {

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%#06x", value);
  return text;
}

// "(FIELD = 137 or FIELD = 5355 ...)": the field holds one of the excluded ports.
std::string AnExcludedPort(const std::string& field) {
  std::string text;
  for (const uint16_t port : kExcludedPorts) text += (text.empty() ? "(" : " or ") + field + " = " + std::to_string(port);
  return text + ")";
}

// The datagrams of the untagged test below, in a PPPoE session frame whose PPPoE header starts at byte
// `pppoe` (ethernet_type.h). libpcap's `pppoes` moves the offsets of every test after it, and no `vlan` may
// follow it, so it cannot sit beside the tagged tests: these are written with the frame's own offsets.
// Each part means what its keyword does: `udp` is IPv4 protocol 17, or IPv6 next header 17 directly or
// behind a fragment header; `not port` holds for a later IPv4 fragment and for an IPv6 datagram whose
// next header is not UDP itself; `not host` looks at IPv4 addresses only.
std::string PppoeDatagrams(size_t pppoe) {
  const std::string ip = std::to_string(pppoe + kPppoeHeaderLength);
  const auto at = [&ip](size_t offset) { return ip + " + " + std::to_string(offset); };
  const auto byte = [](const std::string& offset) { return "ether[" + offset + "]"; };
  const auto half = [](const std::string& offset) { return "ether[" + offset + ":2]"; };
  const auto word = [](const std::string& offset) { return "ether[" + offset + ":4]"; };
  const std::string type = half(std::to_string(pppoe - 2)) + " = " + Hex(kEtherTypePppoeSession);
  const std::string protocol = half(std::to_string(pppoe + kPppProtocolOffset));
  // The IPv4 transport header starts ihl words behind the IP header.
  const std::string transport = ip + " + ((" + byte(ip) + " & 0xf) << 2)";
  std::string v4 = protocol + " = " + Hex(kPppIPv4) + " and " + byte(at(9)) + " = 17 and (" + half(at(6)) + " & " +
                   Hex(kIPv4FragmentOffsetMask) + " != 0 or not (" + AnExcludedPort(half(transport)) + " or " +
                   AnExcludedPort(half(transport + " + 2")) + "))";
  for (const uint32_t host : {kExcludedHostAValue, kExcludedHostBValue})
    for (const size_t address : {12, 16}) v4 += " and " + word(at(address)) + " != " + Hex(host);
  const std::string next = byte(at(6));
  const std::string v6 = protocol + " = " + Hex(kPppIPv6) + " and (" + next + " = 17 or (" + next + " = 44 and " +
                         byte(at(40)) + " = 17)) and (" + next + " != 17 or not (" + AnExcludedPort(half(at(40))) +
                         " or " + AnExcludedPort(half(at(42))) + "))";
  return type + " and ((" + v4 + ") or (" + v6 + "))";
}

}  // namespace

bool BuildCaptureFilter(int linkType, char* buf, size_t size) {
  std::string datagrams = "udp";
  for (const uint16_t port : kExcludedPorts) datagrams += " and not port " + std::to_string(port);
  datagrams += std::string("  and not host ") + kExcludedHostA + "  and not host " + kExcludedHostB + " ";
  std::string text = datagrams;
  // A mirrored switch port keeps VLAN tags: on Ethernet the same datagrams behind one or two tags too.
  // Each `vlan` moves every test after it in the expression four bytes on, whatever branch the test is
  // in, so the untagged test comes first and the second tag's test sits inside the first's. A mirror of
  // a router's line to the provider carries PPPoE session frames, untagged or behind one tag.
  if (linkType == kLinkEthernet) {
    std::string tagged;
    for (const uint16_t protocol : kVlanTagProtocols)
      tagged.append(tagged.empty() ? "(" : " or ").append("ether[12:2] = ").append(Hex(protocol));
    tagged += ")";
    // Appended, not prepended: g++ 12 warns wrongly about a text put before a string.
    std::string mirrored(1, '(');
    mirrored.append(datagrams).append(") or (vlan and ((").append(datagrams).append(") or (vlan and (");
    mirrored.append(datagrams).append(")))) or (").append(PppoeDatagrams(kEthernetTypeOffset + 2)).append(") or (");
    mirrored.append(tagged).append(" and ").append(PppoeDatagrams(kEthernetTypeOffset + kVlanTagLength + 2)).append(")");
    text = std::move(mirrored);
  }
  return std::snprintf(buf, size, "%s", text.c_str()) < static_cast<int>(size);
}

}  // namespace vantor
