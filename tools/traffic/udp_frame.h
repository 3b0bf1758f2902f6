// Builds one UDP datagram as a captured frame: Ethernet (VLAN tags, a PPPoE session if wanted) or raw IP,
// IPv4 or IPv6; and a router's TZSP datagram carrying a mirrored frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::traffic {

struct FrameSpec {
  int linkType = 1;  // 1 Ethernet, 12 raw IP
  std::string src = "198.18.7.1";
  uint16_t srcPort = 40000;
  std::string dst = "198.19.0.2";
  uint16_t dstPort = 40001;
  std::vector<uint8_t> payload;
  int ipv4OptionWords = 0;              // extra 32-bit words of IPv4 options
  std::vector<uint8_t> ipv6Extensions;  // extension header types before UDP (0, 43, 60, 44)
  int udpLengthOverride = -1;           // when >= 0, written into the UDP length field instead of the true one
};

// Builds the frame; addresses are IPv4 dotted text or IPv6 text (the family is chosen by the text).
// The IPv4 header checksum is filled in; the UDP checksum is left 0 ("none"). The Ethernet addresses
// are locally administered ones that belong to no interface. Throws std::invalid_argument for an
// address text that is not an address.
std::vector<uint8_t> BuildUdpFrame(const FrameSpec& spec);

// A VLAN tag as a switch port writes it: tag protocol 0x8100 (802.1Q), 0x88A8 (802.1ad) or 0x9100, and
// the control field: priority (3 bits), drop eligible (1 bit), VLAN number (12 bits).
struct VlanTag {
  uint16_t protocol = 0x8100;
  uint16_t control = 0;
};

// The Ethernet frame with the tags (outermost first) put between its addresses and its type field.
// Throws std::invalid_argument for a frame too short to have both addresses.
std::vector<uint8_t> WithVlanTags(std::vector<uint8_t> ethernetFrame, const std::vector<VlanTag>& tags);

// The untagged Ethernet frame's IP datagram in a PPPoE session frame, as a router's line to the provider
// carries it (VLAN tags go in front of it afterwards). Throws std::invalid_argument for a frame that is
// not an untagged IPv4 or IPv6 one.
std::vector<uint8_t> InPppoeSession(std::vector<uint8_t> ethernetFrame, uint16_t session = 0x1234);

// TZSP's received-frame wrapping of an Ethernet frame: version 1, type 0, encapsulation 1, the tagged
// fields given (tag, length, value each; the END field follows them).
std::vector<uint8_t> TzspWrapping(const std::vector<uint8_t>& ethernetFrame, const std::vector<uint8_t>& fields = {});

// A router's mirrored copy of the Ethernet frame: a UDP datagram of `outer` (its payload and destination
// port replaced) to TZSP's port (kTzspPort), carrying the frame in TzspWrapping.
std::vector<uint8_t> InTzsp(const std::vector<uint8_t>& ethernetFrame, FrameSpec outer,
                            const std::vector<uint8_t>& fields = {});

}  // namespace vantor::traffic
