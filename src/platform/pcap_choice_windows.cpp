// The program's libpcap functions on Windows: adapters and live captures are Npcap's (its wpcap.dll,
// loaded at start when installed), capture files the built-in library's. A handle, a compiled filter, a
// dumper or an adapter list goes back to the library that made it; without Npcap everything is built-in.
#include <windows.h>

#include <atomic>

#include "platform/pcap_functions_windows.h"

// The built-in library's functions, renamed when it was built.
extern "C" {
#define VANTOR_BUILTIN_DECLARATION(name, result, parameters, offers) result vantor_builtin_##name parameters;
VANTOR_PCAP_FUNCTIONS(VANTOR_BUILTIN_DECLARATION)
#undef VANTOR_BUILTIN_DECLARATION
}

namespace vantor::platform {
namespace {

// Npcap's functions; all set, or none.
struct NpcapFunctions {
#define VANTOR_NPCAP_FIELD(name, result, parameters, offers) result(*name) parameters = nullptr;
  VANTOR_PCAP_FUNCTIONS(VANTOR_NPCAP_FIELD)
#undef VANTOR_NPCAP_FIELD
};
NpcapFunctions npcap;
std::atomic<bool> npcapInUse{false};

// What Npcap made and must take back. Start-up opens each adapter once to try it, and the capture keeps
// one; a fixed table suffices, and a look at it neither allocates nor waits.
constexpr int kMostKept = 128;
class MadeByNpcap {
 public:
  void Add(const void* thing) {
    for (auto& slot : slots_) {
      const void* empty = nullptr;
      if (slot.compare_exchange_strong(empty, thing)) {
        count_.fetch_add(1);
        return;
      }
    }
  }
  bool Holds(const void* thing) const {
    if (thing == nullptr || count_.load(std::memory_order_relaxed) == 0) return false;
    for (const auto& slot : slots_)
      if (slot.load(std::memory_order_relaxed) == thing) return true;
    return false;
  }
  void Remove(const void* thing) {
    for (auto& slot : slots_) {
      const void* held = thing;
      if (slot.compare_exchange_strong(held, nullptr)) {
        count_.fetch_sub(1);
        return;
      }
    }
  }

 private:
  std::atomic<const void*> slots_[kMostKept] = {};
  std::atomic<int> count_{0};
};
MadeByNpcap captures;
MadeByNpcap filters;
MadeByNpcap dumpers;
MadeByNpcap adapterLists;

bool Live(pcap_t* capture) { return captures.Holds(capture); }

}  // namespace

bool UseNpcap(void* wpcap, const char** missing) {
  const HMODULE library = static_cast<HMODULE>(wpcap);
  NpcapFunctions found;
#define VANTOR_NPCAP_LOOKUP(name, result, parameters, offers)                                      \
  if (NpcapOffers::offers != NpcapOffers::kFilesOnly) {                                             \
    found.name = reinterpret_cast<result(*) parameters>(                                            \
        reinterpret_cast<void*>(GetProcAddress(library, #name)));                                   \
    if (found.name == nullptr && NpcapOffers::offers == NpcapOffers::kNeeded) {                     \
      *missing = #name;                                                                             \
      return false;                                                                                 \
    }                                                                                               \
  }
  VANTOR_PCAP_FUNCTIONS(VANTOR_NPCAP_LOOKUP)
#undef VANTOR_NPCAP_LOOKUP
  npcap = found;
  npcapInUse.store(true);
  return true;
}

}  // namespace vantor::platform

using vantor::platform::npcap;
using vantor::platform::Live;

// Adapters: Npcap's when it is there.
int pcap_findalldevs(pcap_if_t** all, char* error) {
  if (!vantor::platform::npcapInUse.load()) return vantor_builtin_pcap_findalldevs(all, error);
  const int result = npcap.pcap_findalldevs(all, error);
  if (result == 0 && *all != nullptr) vantor::platform::adapterLists.Add(*all);
  return result;
}

void pcap_freealldevs(pcap_if_t* all) {
  if (!vantor::platform::adapterLists.Holds(all)) return vantor_builtin_pcap_freealldevs(all);
  vantor::platform::adapterLists.Remove(all);
  npcap.pcap_freealldevs(all);
}

pcap_t* pcap_create(const char* name, char* error) {
  if (!vantor::platform::npcapInUse.load()) return vantor_builtin_pcap_create(name, error);
  pcap_t* capture = npcap.pcap_create(name, error);
  if (capture != nullptr) vantor::platform::captures.Add(capture);
  return capture;
}

void pcap_close(pcap_t* capture) {
  if (!Live(capture)) return vantor_builtin_pcap_close(capture);
  vantor::platform::captures.Remove(capture);
  npcap.pcap_close(capture);
}

// Files and handles without an adapter: the built-in library's.
pcap_t* pcap_open_offline(const char* path, char* error) { return vantor_builtin_pcap_open_offline(path, error); }
pcap_t* pcap_hopen_offline_with_tstamp_precision(intptr_t file, u_int precision, char* error) {
  return vantor_builtin_pcap_hopen_offline_with_tstamp_precision(file, precision, error);
}
pcap_t* pcap_open_dead(int linkType, int snapshot) { return vantor_builtin_pcap_open_dead(linkType, snapshot); }
const char* pcap_datalink_val_to_name(int linkType) { return vantor_builtin_pcap_datalink_val_to_name(linkType); }
// A compiled filter is a plain program of either library's; the built-in interpreter runs it.
int pcap_offline_filter(const bpf_program* program, const pcap_pkthdr* header, const u_char* frame) {
  return vantor_builtin_pcap_offline_filter(program, header, frame);
}

// Filters go back to the library that compiled them.
int pcap_compile(pcap_t* capture, bpf_program* program, const char* text, int optimise, bpf_u_int32 netmask) {
  if (!Live(capture)) return vantor_builtin_pcap_compile(capture, program, text, optimise, netmask);
  const int result = npcap.pcap_compile(capture, program, text, optimise, netmask);
  if (result == 0) vantor::platform::filters.Add(program);
  return result;
}

void pcap_freecode(bpf_program* program) {
  if (!vantor::platform::filters.Holds(program)) return vantor_builtin_pcap_freecode(program);
  vantor::platform::filters.Remove(program);
  npcap.pcap_freecode(program);
}

// Dumpers go back to the library that opened them.
pcap_dumper_t* pcap_dump_open(pcap_t* capture, const char* path) {
  if (!Live(capture)) return vantor_builtin_pcap_dump_open(capture, path);
  pcap_dumper_t* dumper = npcap.pcap_dump_open(capture, path);
  if (dumper != nullptr) vantor::platform::dumpers.Add(dumper);
  return dumper;
}

pcap_dumper_t* pcap_dump_hopen(pcap_t* capture, intptr_t file) {
  if (!Live(capture)) return vantor_builtin_pcap_dump_hopen(capture, file);
  if (npcap.pcap_dump_hopen == nullptr) return nullptr;  // an Npcap that writes only to named files
  pcap_dumper_t* dumper = npcap.pcap_dump_hopen(capture, file);
  if (dumper != nullptr) vantor::platform::dumpers.Add(dumper);
  return dumper;
}

void pcap_dump(u_char* dumper, const pcap_pkthdr* header, const u_char* frame) {
  if (!vantor::platform::dumpers.Holds(dumper)) return vantor_builtin_pcap_dump(dumper, header, frame);
  npcap.pcap_dump(dumper, header, frame);
}

int pcap_dump_flush(pcap_dumper_t* dumper) {
  if (!vantor::platform::dumpers.Holds(dumper)) return vantor_builtin_pcap_dump_flush(dumper);
  return npcap.pcap_dump_flush(dumper);
}

void pcap_dump_close(pcap_dumper_t* dumper) {
  if (!vantor::platform::dumpers.Holds(dumper)) return vantor_builtin_pcap_dump_close(dumper);
  vantor::platform::dumpers.Remove(dumper);
  npcap.pcap_dump_close(dumper);
}

// Without it, an old Npcap delivers frames when its buffer fills or its time-out comes.
int pcap_set_immediate_mode(pcap_t* capture, int on) {
  if (!Live(capture)) return vantor_builtin_pcap_set_immediate_mode(capture, on);
  return npcap.pcap_set_immediate_mode != nullptr ? npcap.pcap_set_immediate_mode(capture, on) : 0;
}

// Everything else a handle is asked goes to the library that made the handle.
#define VANTOR_BY_HANDLE(name, result, parameters, arguments)                  \
  result name parameters {                                                     \
    return Live(capture) ? npcap.name arguments : vantor_builtin_##name arguments; \
  }
VANTOR_BY_HANDLE(pcap_activate, int, (pcap_t * capture), (capture))
VANTOR_BY_HANDLE(pcap_datalink, int, (pcap_t * capture), (capture))
VANTOR_BY_HANDLE(pcap_dispatch, int, (pcap_t * capture, int count, pcap_handler take, u_char* user),
                 (capture, count, take, user))
VANTOR_BY_HANDLE(pcap_file, FILE*, (pcap_t * capture), (capture))
VANTOR_BY_HANDLE(pcap_geterr, char*, (pcap_t * capture), (capture))
VANTOR_BY_HANDLE(pcap_getevent, HANDLE, (pcap_t * capture), (capture))
VANTOR_BY_HANDLE(pcap_is_swapped, int, (pcap_t * capture), (capture))
VANTOR_BY_HANDLE(pcap_next_ex, int, (pcap_t * capture, pcap_pkthdr** header, const u_char** frame),
                 (capture, header, frame))
VANTOR_BY_HANDLE(pcap_set_buffer_size, int, (pcap_t * capture, int bytes), (capture, bytes))
VANTOR_BY_HANDLE(pcap_set_promisc, int, (pcap_t * capture, int on), (capture, on))
VANTOR_BY_HANDLE(pcap_set_snaplen, int, (pcap_t * capture, int bytes), (capture, bytes))
VANTOR_BY_HANDLE(pcap_set_timeout, int, (pcap_t * capture, int ms), (capture, ms))
VANTOR_BY_HANDLE(pcap_setfilter, int, (pcap_t * capture, bpf_program* program), (capture, program))
VANTOR_BY_HANDLE(pcap_setnonblock, int, (pcap_t * capture, int on, char* error), (capture, on, error))
VANTOR_BY_HANDLE(pcap_snapshot, int, (pcap_t * capture), (capture))
VANTOR_BY_HANDLE(pcap_stats, int, (pcap_t * capture, pcap_stat* counters), (capture, counters))
#undef VANTOR_BY_HANDLE
