// This machine's addresses, and the test that tells the player's own datagrams from the remote side's.
#pragma once

#include <cstddef>

#include "net/address.h"

namespace vantor {

inline constexpr size_t kMostLocalAddresses = 150;
inline constexpr size_t kLocalAddressSize = 150;
// Shortest local address text the local test can use: the shortest IPv4 text, "0.0.0.0". The test leaves
// out an entry's last three characters, so every entry keeps at least the four an IPv4 address keeps; a
// shorter IPv6 text such as "::1" would keep nothing and make every sender local.
inline constexpr size_t kLocalAddressMinLength = 7;

// Whether address is this machine's: it agrees with an entry of the local address list in all but the
// entry's last three characters. The list is filled at start-up; a live capture that learns it from the
// game's own requests adds to it on the owner thread, the only thread that reads it.
bool IsLocalAddress(const char* address);
// The same test on an address's text.
bool IsLocalAddress(const Address& address);

// IsLocalAddress for the senders of a stream of datagrams, remembering the answer for the last two: a
// match's datagrams come from this machine and from one opponent or server, so a sender's text is made
// and compared only when the sender changes. A change of the list forgets the answers.
class LocalSenderTest {
 public:
  bool FromThisMachine(const Address& sender);

 private:
  struct Answer {
    Address sender;
    bool local = false;
  };
  Answer answers_[2];
  int newest_ = 0;
  uint32_t listVersion_ = 0;  // of the list the answers were found in; 0: none yet
};

// True when an address text (as the capture writes it) is long enough for IsLocalAddress's prefix rule.
bool LongEnoughForTheLocalTest(const char* address);

// Appends an address text to the local address list (at start-up, or on the owner thread); false (nothing
// added) when the list is full or the text is too short for the local test. Allocates nothing.
bool AddLocalAddress(const char* address);
void ClearLocalAddresses();

// Entry i of the list (i below LocalAddressCount()), its whole stored room of kLocalAddressSize bytes.
const char* LocalAddress(int i);
int LocalAddressCount();

}  // namespace vantor
