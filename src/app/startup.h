// Start-up: adapter choice, capture set-up, the instruction banner and the worker threads.
#pragma once

#include <pcap/pcap.h>

#include <cstddef>
#include <cstdint>

#include "app/options.h"

namespace vantor {

inline constexpr int kMaxAdapters = 50;
// The kernel's capture ring, packed in blocks of 128 KiB (sized for the 64 KiB snapshot). A block is handed
// over when it fills or kDeliveryDelayMs after its first packet, so while a match start holds the capture
// thread (the beeps and the location tools: seconds) each delay at game rates uses up one block: 64 blocks
// of 50 ms keep over three seconds of a match, and a flood still packs thousands of datagrams per block.
// The ring is resident for as long as the capture is open, so it is kept to 8 MiB.
inline constexpr int kCaptureBufferBytes = 8 * 1024 * 1024;
// Longest wait between a packet's arrival and its analysis.
inline constexpr int kDeliveryDelayMs = 50;

// Switches the console to colour sequences (nothing to do on a terminal that reads ANSI).
void SetupColorWindow();

// Makes the capture library reachable; 1 on success. Nothing to do on Linux.
int LoadNpcapDlls();

// Opens an adapter for live capture: snapshot 65536, promiscuous, packets handed over in blocks within
// kDeliveryDelayMs.
// Returns nullptr with the library's text in errbuf (PCAP_ERRBUF_SIZE bytes) on failure.
pcap_t* OpenAdapter(const char* name, char* errbuf);

// Fills list with the adapters that can carry the game's traffic, in enumeration order; returns
// their count (at most max).
int QualifyAdapters(pcap_if_t* all, pcap_if_t** list, int max);

// Prints the adapters as start-up numbers them; withNames puts each adapter's system name (the name -i
// takes) in front of its addresses.
void PrintAdapterList(pcap_if_t* const* list, int count, bool withNames);

// -D: enumerates, qualifies and lists the adapters with their system names; returns the exit status.
int ListAdapters();

// The whole start-up and the life of the program with live capture; returns the exit status.
// programPath is the first command-line word (for the "noscan" switch).
int RunMonitor(const char* programPath, const CommandLine& line);

}  // namespace vantor
