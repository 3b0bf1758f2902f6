// Finds the player's own addresses in a capture file: the machine that sends the game's requests.
#pragma once

#include <pcap/pcap.h>

#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/file_reader.h"

namespace vantor {

// Collects, in the order first seen, the senders that only the player's machine can be: senders of
// the game's requests (0x080B, 0x080C), of pairing messages (0xE660) and of speed-test requests (to
// port 5521).
class LocalAddressInference {
 public:
  void Note(const Datagram& datagram);
  const std::vector<std::string>& Addresses() const { return addresses_; }

 private:
  std::vector<std::string> addresses_;
};

// Reads every frame left in the capture that the analysis would take and returns the inferred local
// addresses. Frames that do not decode are passed over; a read error ends the pass quietly, the analysis
// that follows reports it.
std::vector<std::string> InferLocalAddresses(CaptureFileReader& capture);

}  // namespace vantor
