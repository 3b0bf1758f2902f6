// Local address inference: a first pass over a capture file before it is analysed.
#include "app/local_inference.h"

#include <algorithm>
#include <cstdint>

#include "platform/console_out.h"
#include "match/classifier.h"
#include "speedtest/speed_servers.h"
#include "net/local_addresses.h"
#include "net/byte_reader.h"

namespace vantor {
namespace {

// Game message (only the part read here):
//
//   0      1
//  +------+------+----
//  | type (BE)   | ...
//  +------+------+----
constexpr size_t kTypeOffset = 0;

bool SentByLocalMachine(const Datagram& datagram) {
  if (datagram.dstPort == kSpeedTestPort && datagram.srcPort != kSpeedTestPort) return true;
  const ByteReader payload = datagram.Payload();
  uint16_t type = 0;
  if (!payload.be16(kTypeOffset, &type)) return false;
  return type == kMsgRequestReplace || type == kMsgRequestKeep || type == kMsgPairing;
}

}  // namespace

void LocalAddressInference::Note(const Datagram& datagram) {
  if (!SentByLocalMachine(datagram)) return;
  const AddressText sender = datagram.src.Text();
  if (!LongEnoughForTheLocalTest(sender.c_str())) {
    if (firstTooShort_.empty()) firstTooShort_ = sender.c_str();
    return;
  }
  if (std::find(addresses_.begin(), addresses_.end(), sender.c_str()) != addresses_.end()) return;
  if (addresses_.size() < kMostLocalAddresses)
    addresses_.emplace_back(sender.c_str());
  else
    overflowed_ = true;
}

DatagramSink LocalAddressLearning::AsDatagramSink() {
  return DatagramSink{[](void* receiver, const Datagram& datagram) {
                        auto* learning = static_cast<LocalAddressLearning*>(receiver);
                        learning->Note(datagram);
                        return learning->next_(datagram);
                      },
                      this};
}

bool LocalAddressLearning::Note(const Datagram& datagram) {
  if (!SentByLocalMachine(datagram) || senders_.FromThisMachine(datagram.src)) return false;
  if (!AddLocalAddress(datagram.src.Text().c_str())) return false;
  ++learned_;
  return true;
}

std::vector<std::string> InferLocalAddresses(CaptureFileReader& capture) {
  LocalAddressInference inference;
  pcap_pkthdr* header = nullptr;
  const u_char* frame = nullptr;
  while (capture.Next(&header, &frame) == 1) {
    if (const Datagram* datagram = capture.DecodedDatagram()) inference.Note(*datagram);
  }
  if (!inference.FirstTooShort().empty()) {
    console::PrintErr("Senders too short for the local address test (it leaves out an address's last 3 "
                      "characters) were not taken as local addresses, the first: %s\n",
                      inference.FirstTooShort().c_str());
  }
  if (inference.ListOverflowed()) {
    console::PrintErr("More local addresses in the capture than the %zu the list holds; the others were left "
                      "out. Name the player's with --local\n",
                      kMostLocalAddresses);
  }
  return inference.Addresses();
}

}  // namespace vantor
