// The capture front end: frames in, each decoded UDP datagram handed to one sink.
#pragma once

#include <pcap/pcap.h>

#include <cstddef>
#include <cstdint>

#include "net/byte_reader.h"
#include "net/datagram.h"
#include "platform/wake_signal.h"

namespace vantor {

// Link types the decoder reads, by the numbers pcap_datalink returns. libpcap hands a capture file's
// link type over in its own numbering: a file's LINKTYPE_RAW (101) comes back as DLT_RAW (12 here), the
// other numbers below as they are in the file. A live adapter reports DLT_RAW for IP tunnels, and the
// Linux cooked types for `any` and for PPP links.
inline constexpr int kLinkEthernet = 1;     // DLT_EN10MB
inline constexpr int kLinkRawIp = 12;       // DLT_RAW as adapters report it
inline constexpr int kLinkRawIpFile = 101;  // LINKTYPE_RAW as capture files store it
inline constexpr int kLinkRawIpOpenBsd = 14;  // DLT_RAW on OpenBSD, found in some of its capture files
inline constexpr int kLinkIPv4 = 228;       // LINKTYPE_IPV4 (DLT_IPV4): raw IPv4 only
inline constexpr int kLinkIPv6 = 229;       // LINKTYPE_IPV6 (DLT_IPV6): raw IPv6 only
inline constexpr int kLinkNull = 0;         // BSD loopback
inline constexpr int kLinkLinuxSll = 113;   // Linux cooked capture, version 1 (`-i any`)
inline constexpr int kLinkLinuxSll2 = 276;  // Linux cooked capture, version 2

// Bytes of each frame the capture keeps.
inline constexpr int kSnapshotLength = 65536;

// The port a router sends its mirrored frames to, each in a TZSP datagram (MikroTik's packet sniffer,
// OpenWrt's port mirroring): the monitor analyses the frame inside, never the datagram that carries it.
inline constexpr uint16_t kTzspPort = 37008;

enum class DecodeResult {
  kOk,
  kTooShort,         // the frame ends inside a header
  kNotIp,            // IP version neither 4 nor 6, a link protocol other than IPv4 and IPv6 (behind at most
                     // two VLAN tags or a PPPoE session header), a link type the decoder does not know, or
                     // a mirrored frame's wrapping that carries no Ethernet frame
  kLaterFragment,    // a later IPv4/IPv6 fragment: no UDP header in it
  kNotUdp,           // the transport is not UDP
  kMalformed,        // a header that contradicts itself: an IPv4 total length below its header length
  kFilteredOut,      // a mirrored frame's datagram that the capture filter would have left out
};

// Header length of a link type, or -1 when the decoder does not know it. Ethernet's is that of an
// untagged frame: each VLAN tag adds four bytes.
int LinkHeaderLength(int linkType);

// Whether the decoder reads frames of a capture file of the link type (as pcap_datalink gives it).
bool DecodesLinkType(int linkType);

// Whether the monitor captures on an adapter of the link type (pcap_datalink of the open adapter):
// Ethernet, raw IP (tunnels), Linux cooked (`any`, PPP links). Not BSD loopback, which only Npcap's
// loopback adapter has: it never carries a console's traffic, and offering it would take the automatic
// choice of a player's one real adapter away.
bool CapturesOnLinkType(int linkType);

// What a live capture offers to wait on beside a wake signal: its selectable descriptor, or its event
// handle on Windows.
platform::Waitable CaptureWaitable(pcap_t* capture);

// Decodes one captured frame. Reads nothing past header->caplen.
DecodeResult DecodeFrame(int linkType, const pcap_pkthdr* header, const uint8_t* frame, Datagram* out);

// Decodes one frame of a capture of the given link type and hands its datagram to the sink; frames that
// do not decode are dropped. The sink's verdict, false for a frame that did not decode.
bool HandleFrame(int linkType, const pcap_pkthdr* header, const u_char* frame, const DatagramSink& sink);

}  // namespace vantor
