// The live capture filter applied to the frames of a capture file, quickly for plain IPv4 datagrams.
#pragma once

#include <pcap/pcap.h>

#include <cstdint>
#include <string>

namespace vantor {

// What the quick test makes of a frame.
enum class FilterVerdict { kPass, kDrop, kAskCompiledFilter };

// A capture file has no kernel to run the capture filter, so libpcap would interpret its compiled form
// for every frame, and that interpretation costs more than the analysis of a game datagram. Nearly every
// frame of a capture is a plain IPv4 datagram (no options, not a fragment, all headers captured; on
// Ethernet untagged, behind one or two VLAN tags, or in a PPPoE session behind at most one), for which
// the filter's meaning is three comparisons; those are judged directly, the untagged ones in one look
// (common_frame.h). Every other frame goes through the compiled filter, so each frame is kept or dropped
// exactly as a live capture would.
class FileCaptureFilter {
 public:
  FileCaptureFilter() = default;
  FileCaptureFilter(const FileCaptureFilter&) = delete;
  FileCaptureFilter& operator=(const FileCaptureFilter&) = delete;
  ~FileCaptureFilter();

  // Compiles the filter for the frames of an open capture file; false with the reason in error.
  bool Init(pcap_t* file, std::string* error);

  // Whether the frame passes the capture filter.
  bool Passes(const pcap_pkthdr* header, const uint8_t* frame) const {
    const FilterVerdict verdict = QuickVerdict(header, frame);
    return verdict == FilterVerdict::kAskCompiledFilter ? CompiledFilterPasses(header, frame)
                                                        : verdict == FilterVerdict::kPass;
  }

  // The quick test alone: kAskCompiledFilter for every frame it does not judge.
  FilterVerdict QuickVerdict(const pcap_pkthdr* header, const uint8_t* frame) const;

  // The compiled filter alone.
  bool CompiledFilterPasses(const pcap_pkthdr* header, const uint8_t* frame) const;

 private:
  // Where the IPv4 header starts, and where the link header's 16-bit protocol type field is (-1: the
  // link has none, raw IP). quickIp_ is -1 for links the quick test leaves to the compiled filter. On
  // Ethernet the frame's tags and PPPoE header say where they are.
  int quickIp_ = -1;
  int quickType_ = -1;
  bool ethernet_ = false;
  bpf_program program_{};
  bool compiled_ = false;
};

}  // namespace vantor
