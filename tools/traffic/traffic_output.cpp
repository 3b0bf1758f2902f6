// Frames of the datagrams, and capture files of them through libpcap's dump interface.
#include "traffic/traffic_output.h"

#include <pcap/pcap.h>

#include "platform/clock.h"
#include "traffic/udp_frame.h"

namespace vantor::traffic {

std::vector<uint8_t> FrameOf(const TimedDatagram& datagram, int linkType) {
  FrameSpec spec;
  spec.linkType = linkType;
  spec.src = datagram.from.address;
  spec.srcPort = datagram.from.port;
  spec.dst = datagram.to.address;
  spec.dstPort = datagram.to.port;
  spec.payload = datagram.payload;
  return BuildUdpFrame(spec);
}

bool WriteCaptureFile(const Road& road, const std::string& path, int linkType, int64_t startUs, std::string* error) {
  pcap_t* dead = pcap_open_dead(linkType == 12 ? DLT_RAW : DLT_EN10MB, 65536);
  if (dead == nullptr) {
    *error = "cannot make a capture handle";
    return false;
  }
  pcap_dumper_t* file = pcap_dump_open(dead, path.c_str());
  if (file == nullptr) {
    *error = pcap_geterr(dead);
    pcap_close(dead);
    return false;
  }
  for (const TimedDatagram& datagram : road) {
    const std::vector<uint8_t> frame = FrameOf(datagram, linkType);
    pcap_pkthdr header{};
    header.ts = platform::FromMicros(startUs + datagram.atUs);
    header.caplen = static_cast<bpf_u_int32>(frame.size());
    header.len = header.caplen;
    pcap_dump(reinterpret_cast<u_char*>(file), &header, frame.data());
  }
  const bool flushed = pcap_dump_flush(file) == 0;
  pcap_dump_close(file);
  pcap_close(dead);
  if (!flushed) *error = "cannot write " + path;
  return flushed;
}

}  // namespace vantor::traffic
