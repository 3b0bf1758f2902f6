// The capture front end: frames in, one decoded UDP datagram handed to exactly one handler.
#pragma once

#include <pcap/pcap.h>

#include <cstddef>
#include <cstdint>

#include "net/byte_reader.h"
#include "net/datagram.h"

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

// Speed-test datagrams use this port.
inline constexpr uint16_t kSpeedTestPort = 5521;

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

// Decodes one captured frame. Reads nothing past header->caplen.
DecodeResult DecodeFrame(int linkType, const pcap_pkthdr* header, const uint8_t* frame, Datagram* out);

// Chooses the handler for a decoded datagram: speed-test sampling or the game message classifier.
DatagramHandler ChooseHandler(const Datagram& datagram);

// Decodes one frame and hands its datagram on; frames that do not decode are dropped. True when the frame
// is the game's traffic: a game message the handler took as such, or a datagram of the speed-test port.
bool HandleFrame(const pcap_pkthdr* header, const u_char* frame);

// The capture callback: HandleFrame for a capture file's or a test's frames.
void DecodeCapturedFrame(u_char* user, const pcap_pkthdr* header, const u_char* frame);

// Capture thread body; arg is the pcap_t* opened at start-up. Returns when the capture loop ends.
void* RunCaptureLoop(void* arg);

}  // namespace vantor
