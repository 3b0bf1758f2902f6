// Finds the player's own addresses in a capture file: the machine that sends the game's requests.
#pragma once

#include <pcap/pcap.h>

#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/file_reader.h"
#include "net/datagram.h"
#include "net/local_addresses.h"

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

// A live capture's local addresses learned as the traffic comes, for an adapter that does not tell them
// (one without an IPv4 address, on a mirrored switch port): each datagram is looked at before it goes on,
// and a sender that only a local machine can be (as LocalAddressInference takes them) joins the local
// address list the first time it is seen, so that the tracker already sees that first request as the
// player's own. Senders too short for the local test are left out, and so is every new one once the list
// is full. Runs on the owner thread, the only one that reads the list; allocates nothing.
class LocalAddressLearning {
 public:
  explicit LocalAddressLearning(DatagramSink next) : next_(next) {}
  // The sink to hand the capture's datagrams to: each is noted, then handed on to next, whose verdict it
  // gives.
  DatagramSink AsDatagramSink();
  // True when the datagram's sender joined the list.
  bool Note(const Datagram& datagram);
  // Senders that joined the list.
  int Learned() const { return learned_; }

 private:
  DatagramSink next_;
  LocalSenderTest senders_;
  int learned_ = 0;
};

// Reads every frame left in the capture that the analysis would take and returns the inferred local
// addresses; senders left out are reported on standard error. Frames that do not decode are passed
// over; a read error ends the pass quietly, the analysis that follows reports it.
std::vector<std::string> InferLocalAddresses(CaptureFileReader& capture);

}  // namespace vantor
