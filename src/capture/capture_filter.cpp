// The capture filter's text, the same for an adapter and for a capture file.
#include "capture/capture_filter.h"

#include <cstdio>
#include <string>

#include "capture/capture.h"

namespace vantor {

void BuildCaptureFilter(int linkType, char* buf, size_t size) {
  std::string datagrams = "udp";
  for (const uint16_t port : kExcludedPorts) datagrams += " and not port " + std::to_string(port);
  datagrams += std::string("  and not host ") + kExcludedHostA + "  and not host " + kExcludedHostB + " ";
  std::string text = datagrams;
  // A mirrored switch port keeps VLAN tags: on Ethernet the same datagrams behind one or two tags too.
  // Each `vlan` moves every test after it in the expression four bytes on, whatever branch the test is
  // in, so the untagged test comes first and the second tag's test sits inside the first's.
  if (linkType == kLinkEthernet)
    text = "(" + datagrams + ") or (vlan and ((" + datagrams + ") or (vlan and (" + datagrams + "))))";
  std::snprintf(buf, size, "%s", text.c_str());
}

}  // namespace vantor
