// Start-up: adapter choice, capture set-up, the instruction banner and the worker threads.
#pragma once

#include <pcap/pcap.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/options.h"

namespace vantor {

inline constexpr int kMaxAdapters = 50;
// The kernel's capture ring, packed in blocks of 128 KiB (sized for the 64 KiB snapshot). A block is handed
// over when it fills or kDeliveryDelayMs after its first packet, so while the capture thread is held (the
// output queue full behind a stalled output) each delay at game rates uses up one block: 64 blocks of
// 50 ms keep over three seconds of a match, and a flood still packs thousands of datagrams per block.
// The ring is resident for as long as the capture is open, so it is kept to 8 MiB.
inline constexpr int kCaptureBufferBytes = 8 * 1024 * 1024;
// Longest wait between a packet's arrival and its analysis.
inline constexpr int kDeliveryDelayMs = 50;

// Switches the console to colour sequences (nothing to do on a terminal that reads ANSI).
void EnableConsoleColours();

// Makes the capture library reachable; 1 on success. Nothing to do on Linux.
int LoadCaptureLibraries();

// Opens an adapter for live capture: snapshot 65536, promiscuous, packets handed over in blocks within
// kDeliveryDelayMs.
// Returns nullptr with the library's text in errbuf (PCAP_ERRBUF_SIZE bytes) on failure, and then, when
// status is given, the library's status there (PCAP_ERROR_PERM_DENIED: no capture capability).
// An adapter that refuses promiscuous mode (Npcap: "failed to set hardware filter to promiscuous mode", with
// many Realtek, Killer and Wi-Fi adapters) is opened again without it: the PC that plays sees its own
// traffic all the same. *promiscuous, when given, tells which way it opened.
pcap_t* OpenAdapter(const char* name, char* errbuf, int* status = nullptr, bool* promiscuous = nullptr);

// The libpcap calls that open an adapter, so that a test can give the answers of an adapter it does not
// have; the library's own by default.
struct AdapterOpening {
  pcap_t* (*create)(const char*, char*) = pcap_create;
  int (*setPromiscuous)(pcap_t*, int) = pcap_set_promisc;
  int (*activate)(pcap_t*) = pcap_activate;
};
pcap_t* OpenAdapterWith(const AdapterOpening& calls, const char* name, char* errbuf, int* status,
                        bool* promiscuous);

// Whether a failed activation was the adapter refusing promiscuous mode.
bool RefusedPromiscuousMode(int status, const char* error);

// Why an adapter cannot carry the game's traffic, in the order start-up tests it.
enum class AdapterVerdict {
  kUsable,
  kNoIPv4,          // no IPv4 address
  kNoPermission,    // the trial open was refused: no CAP_NET_RAW
  kCannotOpen,      // the trial open failed otherwise
  kOtherLinkType,   // neither Ethernet nor raw IP
  kLinkLocal,       // the first IPv4 address is 169.254.x.x
  kTapWindows,      // a TAP-Windows adapter
};

// Tests one adapter as start-up does (first IPv4 address, trial open, link type, not 169.254., not
// TAP-Windows). errbuf (PCAP_ERRBUF_SIZE bytes) gets the library's text when the trial open fails.
AdapterVerdict JudgeAdapter(const pcap_if_t* adapter, char* errbuf);

// How an adapter comes to be captured on: chosen by start-up itself (listed, numbered, taken when it is the
// only one), or named with -i.
enum class AdapterChoice { kByItself, kNamed };

// JudgeAdapter with the open calls given. Named with -i, an adapter without an IPv4 address (a mirrored
// switch port's, a bridge's) is judged on the rest (trial open, link type, not TAP-Windows) and is kUsable
// when that passes; start-up never chooses one by itself.
AdapterVerdict JudgeAdapterWith(const AdapterOpening& calls, const pcap_if_t* adapter, char* errbuf,
                                AdapterChoice choice);

// Whether the adapter has an IPv4 address at all.
bool HasIPv4Address(const pcap_if_t* adapter);

// -D's lines for the adapters that only -i takes: every network adapter of the system without an IPv4
// address (not loopback, not a capture library's pseudo-device such as `any`) that would open for
// capture, one line each saying why start-up does not choose it, in Chinese or English; empty when
// there is none.
std::string AdaptersOnlyNamedText(const AdapterOpening& calls, const pcap_if_t* all, bool chinese);

// Why an adapter cannot be used, as -D and a start without a usable adapter tell the player, in Chinese
// or English; the library's own text follows kCannotOpen's.
std::string AdapterVerdictText(AdapterVerdict verdict, bool chinese);

// Fills list with the adapters that can carry the game's traffic, in enumeration order; returns
// their count (at most max). refusedForPermission, when given, counts the adapters whose trial open was
// refused for lack of the capture capability.
int QualifyAdapters(pcap_if_t* all, pcap_if_t** list, int max, int* refusedForPermission = nullptr);

// On standard error, in the player's language: capture needs CAP_NET_RAW, with the two ways to get it
// (start through sudo, or give the program the capability once). programPath names the program.
void ExplainMissingCapability(const char* programPath);

// Prints the adapters as start-up numbers them; withNames puts each adapter's system name (the name -i
// takes) in front of its addresses.
void PrintAdapterList(pcap_if_t* const* list, int count, bool withNames);

// -D: enumerates, qualifies and lists the adapters with their system names; returns the exit status.
// When none qualifies it lists the adapters it saw with the reason each cannot be used, and returns 1.
int ListAdapters(const char* programPath);

// The whole start-up and the life of the program with live capture; returns the exit status.
// programPath is the first command-line word (for the "noscan" switch).
int RunMonitor(const char* programPath, const CommandLine& line);

}  // namespace vantor
