// The local address list: filled at start-up (or learned as the traffic comes), read for nearly every datagram.
#include "net/local_addresses.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace vantor {
namespace {

struct LocalAddressList {
  char entries[kMostLocalAddresses][kLocalAddressSize] = {};
  // Characters of each entry the test compares, worked out once as the entry is added.
  size_t compared[kMostLocalAddresses] = {};
  int count = 0;
  // Moves on with every change of the list (from 1), so that remembered answers can tell they are old.
  std::atomic<uint32_t> version{1};
};

LocalAddressList& List() {
  static LocalAddressList list;
  return list;
}

// The rule on a text of known length: the entry's compared characters are all there, and the same.
bool IsLocalText(const char* text, size_t length) {
  const LocalAddressList& list = List();
  for (int i = 0; i < list.count; ++i)
    if (length >= list.compared[i] && std::memcmp(list.entries[i], text, list.compared[i]) == 0) return true;
  return false;
}

}  // namespace

bool IsLocalAddress(const char* address) { return IsLocalText(address, std::strlen(address)); }

bool IsLocalAddress(const Address& address) {
  const AddressText text = address.Text();
  return IsLocalText(text.text, text.length);
}

bool LongEnoughForTheLocalTest(const char* address) { return std::strlen(address) >= kLocalAddressMinLength; }

bool AddLocalAddress(const char* address) {
  LocalAddressList& list = List();
  if (list.count >= static_cast<int>(kMostLocalAddresses) || !LongEnoughForTheLocalTest(address)) return false;
  std::snprintf(list.entries[list.count], kLocalAddressSize, "%s", address);
  list.compared[list.count] = std::strlen(list.entries[list.count]) - 3;
  ++list.count;
  list.version.fetch_add(1, std::memory_order_release);
  return true;
}

void ClearLocalAddresses() {
  LocalAddressList& list = List();
  // Entries past the count were never written or were cleared before.
  for (int i = 0; i < list.count; ++i) {
    std::memset(list.entries[i], 0, sizeof list.entries[i]);
    list.compared[i] = 0;
  }
  list.count = 0;
  list.version.fetch_add(1, std::memory_order_release);
}

bool LocalSenderTest::FromThisMachine(const Address& sender) {
  const uint32_t version = List().version.load(std::memory_order_acquire);
  if (version != listVersion_) {
    answers_[0] = answers_[1] = Answer{};
    listVersion_ = version;
  } else {
    for (const Answer& answer : answers_)
      if (!answer.sender.IsNone() && answer.sender == sender) return answer.local;
  }
  newest_ ^= 1;
  answers_[newest_] = Answer{sender, IsLocalAddress(sender)};
  return answers_[newest_].local;
}

const char* LocalAddress(int i) { return List().entries[i]; }
int LocalAddressCount() { return List().count; }

}  // namespace vantor
