// The capture front end: frames in, each decoded UDP datagram handed to one sink.
#pragma once

#include <pcap/pcap.h>

#include <cstddef>
#include <cstdint>

#include "net/byte_reader.h"
#include "net/datagram.h"
#include "platform/wake_signal.h"

namespace vantor {

// Link types the decoder knows the header length of.
inline constexpr int kLinkEthernet = 1;     // DLT_EN10MB
inline constexpr int kLinkRawIp = 12;       // DLT_RAW as adapters report it
inline constexpr int kLinkRawIpFile = 101;  // LINKTYPE_RAW as capture files store it
inline constexpr int kLinkRawIpOpenBsd = 14;  // DLT_RAW on OpenBSD, found in some of its capture files
inline constexpr int kLinkNull = 0;         // BSD loopback
inline constexpr int kLinkLinuxSll = 113;
inline constexpr int kLinkLinuxSll2 = 276;

// Bytes of each frame the capture keeps.
inline constexpr int kSnapshotLength = 65536;

enum class DecodeResult {
  kOk,
  kTooShort,         // the frame ends inside a header
  kNotIp,            // IP version neither 4 nor 6, an Ethernet type other than IPv4 and IPv6 behind at
                     // most two VLAN tags, or a link type the decoder does not know
  kLaterFragment,    // a later IPv4/IPv6 fragment: no UDP header in it
  kNotUdp,           // the transport is not UDP
};

// Header length of a link type, or -1 when the decoder does not know it. Ethernet's is that of an
// untagged frame: each VLAN tag adds four bytes.
int LinkHeaderLength(int linkType);

// What a live capture offers to wait on beside a wake signal: its selectable descriptor, or its event
// handle on Windows.
platform::Waitable CaptureWaitable(pcap_t* capture);

// Decodes one captured frame. Reads nothing past header->caplen.
DecodeResult DecodeFrame(int linkType, const pcap_pkthdr* header, const uint8_t* frame, Datagram* out);

// Decodes one frame of a capture of the given link type and hands its datagram to the sink; frames that
// do not decode are dropped. The sink's verdict, false for a frame that did not decode.
bool HandleFrame(int linkType, const pcap_pkthdr* header, const u_char* frame, const DatagramSink& sink);

}  // namespace vantor
