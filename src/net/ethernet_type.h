// Where an Ethernet frame's type field is, behind the VLAN tags of a mirrored switch port, and the PPPoE
// session header a mirror of a router's line to the provider carries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/byte_reader.h"

namespace vantor {

// A switch port that mirrors a console's traffic often keeps the VLAN tags: one 802.1Q tag, or an
// 802.1ad service tag (0x9100 on older switches) with an 802.1Q tag inside it. Each tag is four bytes
// in front of the type field, so the IP header moves back four bytes per tag:
//
//   0                 6                 12      14      16      18      20      22
//  +-----------------+-----------------+-------+-------+-------+-------+-------+------------
//  | destination MAC |   source MAC    | type  | IP header ...                              untagged
//  +-----------------+-----------------+-------+-------+-------+-------+-------+------------
//  | destination MAC |   source MAC    | TPID  |  TCI  | type  | IP header ...              one tag
//  +-----------------+-----------------+-------+-------+-------+-------+-------+------------
//  | destination MAC |   source MAC    | TPID  |  TCI  | TPID  |  TCI  | type  | IP header  two tags
//  +-----------------+-----------------+-------+-------+-------+-------+-------+------------
//                                       outer tag       inner tag
//   TPID: 0x8100 (802.1Q), 0x88A8 (802.1ad) or 0x9100. TCI: priority (3 bits), drop eligible (1 bit),
//   VLAN number (12 bits); none of it matters to the monitor.
//
// A Linux adapter may take the outer tag out of the frame on its way in; libpcap puts it back in the
// frames it hands to the program, so a frame here carries its tags.
inline constexpr size_t kEthernetTypeOffset = 12;
inline constexpr size_t kVlanTagLength = 4;
inline constexpr int kMostVlanTags = 2;
inline constexpr uint16_t kEtherTypeIPv4 = 0x0800;
inline constexpr uint16_t kEtherTypeIPv6 = 0x86dd;
inline constexpr uint16_t kVlanTagProtocols[] = {0x8100, 0x88a8, 0x9100};

inline bool IsVlanTagProtocol(uint16_t type) { return type == 0x8100 || type == 0x88a8 || type == 0x9100; }

// A PPPoE session frame (type 0x8864) carries one PPP frame, whose protocol field says what follows:
//
//   0        1        2        3
//  +--------+--------+--------+--------+
//  |ver|type|  code  |   session id    |  0  ver 1, type 1, code 0 (session data)
//  +--------+--------+--------+--------+
//  |     length      |  PPP protocol   |  4  length: the PPP frame's; protocol 0x0021 IPv4, 0x0057 IPv6
//  +--------+--------+--------+--------+
//  | IP header ...                     |  8
//
// Neither the version nor the code is looked at, as libpcap's filter does not look at them.
inline constexpr uint16_t kEtherTypePppoeSession = 0x8864;
inline constexpr size_t kPppProtocolOffset = 6;
inline constexpr size_t kPppoeHeaderLength = 8;  // the PPPoE header and the PPP protocol field
inline constexpr uint16_t kPppIPv4 = 0x0021;
inline constexpr uint16_t kPppIPv6 = 0x0057;

// Reads the type field behind at most two tags: its offset goes to *typeAt (the IP header follows it)
// and its value to *type, which is still a tag's protocol when a third tag follows. False when the frame
// ends before that type field.
inline bool ReadEthernetType(const ByteReader& frame, size_t* typeAt, uint16_t* type) {
  size_t at = kEthernetTypeOffset;
  if (!frame.be16(at, type)) return false;
  for (int tags = 0; tags < kMostVlanTags && IsVlanTagProtocol(*type); ++tags) {
    at += kVlanTagLength;
    if (!frame.be16(at, type)) return false;
  }
  *typeAt = at;
  return true;
}

}  // namespace vantor
