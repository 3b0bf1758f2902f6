// Every libpcap function the Windows program calls, with its type. The copies in the built-in libpcap are
// renamed vantor_builtin_<name> when it is built (scripts/cross_windows.sh reads the names here); Npcap's
// are looked up in its wpcap.dll by their own names; the program's own pcap_<name> picks one of the two
// (pcap_choice_windows.cpp).
#pragma once

#include <pcap/pcap.h>

// F(name, result, parameters, what Npcap must offer): kNeeded, every Npcap the program can use has it;
// kIfThere, taken when it has it (a capture written with -w; immediate delivery, which an old Npcap
// lacks and does without); kFilesOnly, never asked of Npcap.
#define VANTOR_PCAP_FUNCTIONS(F)                                                                        \
  F(pcap_activate, int, (pcap_t*), kNeeded)                                                             \
  F(pcap_close, void, (pcap_t*), kNeeded)                                                               \
  F(pcap_compile, int, (pcap_t*, bpf_program*, const char*, int, bpf_u_int32), kNeeded)                 \
  F(pcap_create, pcap_t*, (const char*, char*), kNeeded)                                                \
  F(pcap_datalink, int, (pcap_t*), kNeeded)                                                             \
  F(pcap_datalink_val_to_name, const char*, (int), kFilesOnly)                                          \
  F(pcap_dispatch, int, (pcap_t*, int, pcap_handler, u_char*), kNeeded)                                 \
  F(pcap_dump, void, (u_char*, const pcap_pkthdr*, const u_char*), kNeeded)                             \
  F(pcap_dump_close, void, (pcap_dumper_t*), kNeeded)                                                   \
  F(pcap_dump_flush, int, (pcap_dumper_t*), kNeeded)                                                    \
  F(pcap_dump_hopen, pcap_dumper_t*, (pcap_t*, intptr_t), kIfThere)                                     \
  F(pcap_dump_open, pcap_dumper_t*, (pcap_t*, const char*), kNeeded)                                    \
  F(pcap_file, FILE*, (pcap_t*), kNeeded)                                                               \
  F(pcap_findalldevs, int, (pcap_if_t**, char*), kNeeded)                                               \
  F(pcap_freealldevs, void, (pcap_if_t*), kNeeded)                                                      \
  F(pcap_freecode, void, (bpf_program*), kNeeded)                                                       \
  F(pcap_geterr, char*, (pcap_t*), kNeeded)                                                             \
  F(pcap_getevent, HANDLE, (pcap_t*), kNeeded)                                                          \
  F(pcap_hopen_offline_with_tstamp_precision, pcap_t*, (intptr_t, u_int, char*), kFilesOnly)            \
  F(pcap_is_swapped, int, (pcap_t*), kNeeded)                                                           \
  F(pcap_next_ex, int, (pcap_t*, pcap_pkthdr**, const u_char**), kNeeded)                               \
  F(pcap_offline_filter, int, (const bpf_program*, const pcap_pkthdr*, const u_char*), kFilesOnly)      \
  F(pcap_open_dead, pcap_t*, (int, int), kFilesOnly)                                                    \
  F(pcap_open_offline, pcap_t*, (const char*, char*), kFilesOnly)                                       \
  F(pcap_set_buffer_size, int, (pcap_t*, int), kNeeded)                                                 \
  F(pcap_set_immediate_mode, int, (pcap_t*, int), kIfThere)                                              \
  F(pcap_set_promisc, int, (pcap_t*, int), kNeeded)                                                     \
  F(pcap_set_snaplen, int, (pcap_t*, int), kNeeded)                                                     \
  F(pcap_set_timeout, int, (pcap_t*, int), kNeeded)                                                     \
  F(pcap_setfilter, int, (pcap_t*, bpf_program*), kNeeded)                                              \
  F(pcap_setnonblock, int, (pcap_t*, int, char*), kNeeded)                                              \
  F(pcap_snapshot, int, (pcap_t*), kNeeded)                                                             \
  F(pcap_stats, int, (pcap_t*, pcap_stat*), kNeeded)

namespace vantor::platform {

enum class NpcapOffers { kNeeded, kIfThere, kFilesOnly };

// Takes Npcap's functions from its loaded wpcap.dll (an HMODULE); from then on adapters, live captures
// and what is made of them go to Npcap, files to the built-in library. False, naming the first function
// the DLL lacks in *missing, when it cannot serve.
bool UseNpcap(void* wpcap, const char** missing);

}  // namespace vantor::platform
