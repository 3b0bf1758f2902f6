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
// Senders too short for the local test, and those beyond what the local address list holds, are left
// out: kept, they would make every sender local or be dropped without a word.
class LocalAddressInference {
 public:
  void Note(const Datagram& datagram);
  const std::vector<std::string>& Addresses() const { return addresses_; }
  // The first sender left out for being too short, empty when there was none.
  const std::string& FirstTooShort() const { return firstTooShort_; }
  // True when senders beyond the list's size were left out.
  bool ListOverflowed() const { return overflowed_; }

 private:
  std::vector<std::string> addresses_;
  std::string firstTooShort_;
  bool overflowed_ = false;
};

// Reads every frame left in the capture that the analysis would take and returns the inferred local
// addresses; senders left out are reported on standard error. Frames that do not decode are passed
// over; a read error ends the pass quietly, the analysis that follows reports it.
std::vector<std::string> InferLocalAddresses(CaptureFileReader& capture);

}  // namespace vantor
