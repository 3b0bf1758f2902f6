// The capture file fuzz target compiles the capture filter once per kind of file instead of for every input:
// the filter text never changes, and libpcap's compiler costs more than the replay of a small file.
#include <dlfcn.h>
#include <pcap/pcap.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using CompileFunction = int (*)(pcap_t*, bpf_program*, const char*, int, bpf_u_int32);

// Everything of the file the compiled program depends on, besides the filter text and the options.
struct CompiledFilter {
  int linkType;
  int snapshot;
  int swapped;
  bool savefile;
  std::string text;
  int optimize;
  bpf_u_int32 netmask;
  std::vector<bpf_insn> program;
};

// A damaged file header can name any snapshot length, so the kept programs are few, and replaced in turn.
constexpr size_t kKeptPrograms = 16;
std::vector<CompiledFilter> keptFilters;
size_t nextReplaced = 0;

CompileFunction LibraryCompile() {
  static const auto compile = reinterpret_cast<CompileFunction>(dlsym(RTLD_NEXT, "pcap_compile"));
  if (compile == nullptr) {
    std::fprintf(stderr, "filter_compile_once: libpcap's pcap_compile not found\n");
    std::abort();
  }
  return compile;
}

// A copy the caller owns and frees with pcap_freecode, as one from libpcap.
bool HandOut(const std::vector<bpf_insn>& program, bpf_program* out) {
  auto* copy = static_cast<bpf_insn*>(std::malloc(program.size() * sizeof(bpf_insn)));
  if (copy == nullptr) return false;
  std::memcpy(copy, program.data(), program.size() * sizeof(bpf_insn));
  out->bf_len = static_cast<u_int>(program.size());
  out->bf_insns = copy;
  return true;
}

}  // namespace

// Takes the place of libpcap's pcap_compile in this fuzz target only.
extern "C" int pcap_compile(pcap_t* p, bpf_program* out, const char* text, int optimize, bpf_u_int32 netmask) {
  const bool savefile = pcap_file(p) != nullptr;
  CompiledFilter key{pcap_datalink(p), pcap_snapshot(p), savefile ? pcap_is_swapped(p) : 0, savefile,
                     text != nullptr ? text : "", optimize, netmask, {}};
  for (const CompiledFilter& kept : keptFilters) {
    if (kept.linkType == key.linkType && kept.snapshot == key.snapshot && kept.swapped == key.swapped &&
        kept.savefile == key.savefile && kept.text == key.text && kept.optimize == key.optimize &&
        kept.netmask == key.netmask)
      return HandOut(kept.program, out) ? 0 : PCAP_ERROR;
  }
  const int result = LibraryCompile()(p, out, text, optimize, netmask);
  if (result != 0) return result;
  key.program.assign(out->bf_insns, out->bf_insns + out->bf_len);
  if (keptFilters.size() < kKeptPrograms) {
    keptFilters.push_back(std::move(key));
  } else {
    keptFilters[nextReplaced] = std::move(key);
    nextReplaced = (nextReplaced + 1) % kKeptPrograms;
  }
  return result;
}
